// Tessel: configuration of Camera Link area-scan cameras over their serial channel.
#include "app/CommandLine.h"
#include "app/Tessel_5Dlg.h"
#include "base/Banner.h"
#include "base/Log.h"

#include <QApplication>
#include <QLocale>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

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
        // Wayland compositors and docks find the menu entry and its icon by this name.
        QGuiApplication::setDesktopFileName(QStringLiteral("tessel"));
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
    // The command line is read before the window system is opened, so --help,
    // --version and a wrong option need no display.
    const tessel::CommandLine line =
        tessel::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    switch (line.action) {
    case tessel::CommandLine::Action::Help:
    case tessel::CommandLine::Action::Version:
        std::fputs(line.text.c_str(), stdout);
        return 0;
    case tessel::CommandLine::Action::Error:
        std::fputs(line.text.c_str(), stderr);
        return tessel::kUsageExit;
    case tessel::CommandLine::Action::Run:
        break;
    }
    return tessel::CTessel_5App().Run(argc, argv);
}
