// Tessel: configuration of Camera Link area-scan cameras over their serial channel.
#include "base/Banner.h"
#include "base/Log.h"
#include "app/Tessel_5Dlg.h"

#include <QApplication>
#include <QLocale>

#include <cstdlib>

namespace tessel {

// The application: opens the per-user folder and the log, runs the main window
// and closes the log at the end.
class CTessel_5App {
public:
    int Run(int argc, char** argv) {
        QApplication app(argc, argv);
        QApplication::setApplicationName("Tessel");
        QApplication::setOrganizationName("Norvex");
        QApplication::setApplicationVersion(QString::fromStdString(VersionText()));
        // Decimal points are "." in every number the program shows or reads,
        // whatever the user's locale says; the system settings stay as they are.
        QLocale::setDefault(QLocale::c());
        StartLogging();
        if (std::getenv("TESSEL_DEBUG_OUTPUT")) kl::SetDebugOutputEnabled(true);
        int result = 0;
        {
            CTessel_5Dlg dlg;
            if (dlg.OnInitDialog()) {
                dlg.show();
                result = app.exec();
            }
        }
        kl::KLCloseOwnLog();
        return result;
    }
};

} // namespace tessel

int main(int argc, char** argv) {
    return tessel::CTessel_5App().Run(argc, argv);
}
