// Renders the program's windows on the simulated camera to PNG files, so each
// can be looked at: tessel-render [output folder] (default: <bin>/../screenshots).
#include "app/DlgErr.h"
#include "app/Tessel_5Dlg.h"
#include "app/WaitIndicator.h"
#include "sim/SimBank.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QLocale>

#include <cstdio>

using namespace tessel;

namespace {
bool save(QWidget& w, const QString& folder, const QString& name) {
    w.adjustSize();
    QString path = folder + "/" + name + ".png";
    bool ok = w.grab().save(path);
    std::printf("%s %s (%dx%d)\n", ok ? "wrote" : "FAILED", qPrintable(path), w.width(), w.height());
    return ok;
}
} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale::c());
    test::TempDataHome home;
    const QString folder = argc > 1
                               ? QString(argv[1])
                               : QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../screenshots");
    QDir().mkpath(folder);

    sim::SimBank::Process().Reset();
    test::ScriptedOperator op;
    bool ok = true;
    for (int port : {0, 2}) {
        CTessel_5Dlg w;
        w.SetOperator(&op);
        w.SetPortChooser([port](CTessel_5Dlg&) {
            PortChoice c;
            c.accepted = true;
            c.name = "libclsersim.so";
            c.index = port;
            c.api = sim::InProcessClSerialApi();
            return c;
        });
        if (!w.OnInitDialog()) {
            std::fprintf(stderr, "the main window did not start on port %d\n", port);
            return 1;
        }
        w.show();
        QApplication::processEvents();
        const QString suffix = port == 2 ? "_sdi" : "";
        ok &= save(w, folder, "main_window" + suffix);
        if (port == 0) ok &= save(*w.CameraInfo(), folder, "camera_info");
        for (int id = 0; id < static_cast<int>(DialogId::Count); ++id) {
            COptionDialog* d = w.Dialog(static_cast<DialogId>(id));
            if (!d) continue;
            d->show();
            QApplication::processEvents();
            ok &= save(*d, folder, d->ClassName() + suffix);
        }
    }
    CDlgErr err("Error [0] on write <ExposureDuration> param to camera\n no error\n Application should be "
                "closed\n Camera should be reloaded");
    err.show();
    ok &= save(err, folder, "CDlgErr");
    CWaitDlg wait;
    wait.SetText("Initializing configuration. Wait please");
    wait.show();
    ok &= save(wait, folder, "CWaitDlg");
    return ok ? 0 : 1;
}
