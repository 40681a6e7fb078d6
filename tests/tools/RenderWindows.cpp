// Renders the program's windows on the simulated camera to PNG files, so each
// can be looked at: tessel-render [output folder] (default: <bin>/../screenshots).
#include "app/DlgErr.h"
#include "app/Tessel_5Dlg.h"
#include "app/WaitIndicator.h"
#include "base/Profile.h"
#include "controls/DoubleSlider.h"
#include "controls/LevelTool.h"
#include "controls/NumericControl.h"
#include "dialogs/DlgPattern.h"
#include "controls/TrendPlot.h"
#include "ports/LinkProbe.h"
#include "ports/PortSelector.h"
#include "ports/PortSources.h"
#include "controls/TrendPlot.h"
#include "dialogs/DlgImageEnhancement2.h"
#include "sim/SimBank.h"
#include "terminal/Terminal.h"
#include "tests/support/SimulatedPort.h"
#include "tests/support/TestSupport.h"
#include "transfer/DlgDPM.h"
#include "transfer/DlgDownloadTerminal.h"

#include <QApplication>
#include <QCheckBox>
#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QSignalSpy>
#include <QTableWidget>

#include <cmath>
#include <cstdio>
#include <fstream>

using namespace tessel;

namespace {
// The Download Terminal part way through a lookup table upload (with the
// factory buttons), and the Defect Pixel Map window listing a few pixels.
bool saveTransferWindows(CTessel_5Dlg& w, Operator& op, const std::string& home, const QString& folder);
// The numeric control of an analog gain with its slider window dropped down.
bool saveNumericControl(const QString& folder);
// The Command Terminal after "help", and the Select Port window listing the
// cameras of the simulated camera's serial library beside the program.
bool saveTerminalAndPorts(CTessel_5Dlg& w, Operator& op, const QString& folder);
// A horizontal double slider (one with its high thumb locked) and a vertical
// one running up from the minimum; the level tool in each of its modes.
bool saveDoubleSliders(const QString& folder);
bool saveLevelTool(const QString& folder);
// The Processing dialog in each enhancement mode, its processing area on the
// lookup table.
bool saveProcessingModes(CTessel_5Dlg& w, const QString& folder);
// The camera info panel with ten minutes of trend, and the Compare With File
// window after two settings moved away from a saved register file.
bool saveTrendAndCompare(CTessel_5Dlg& w, const std::string& home, const QString& folder);
// The Test Image dialog in the superimposed mode, lines, crosshair and a scale set.
bool savePatternSuperimposed(CTessel_5Dlg& w, const QString& folder, const QString& suffix);
// The Data Output dialog with 8 of the pixel's bits sent three times brighter
// and dual taps from both ends, part way through the tap animation.
bool saveDataOutput(CTessel_5Dlg& w, const QString& folder);
// The master area and three numbered areas (two included, one excluded) in
// the camera, so the AOI dialog's preview shows several rectangles.
void setSeveralAreas(CTessel_5Dlg& w);
// adjustSize comes first so the picture has the size the layout asks for. grab draws the widget
// without a real screen. The printed line names the file with "wrote" or "FAILED" and its size,
// and the result feeds main's ok, which sets the exit code.
bool save(QWidget& w, const QString& folder, const QString& name) {
    w.adjustSize();
    QString path = folder + "/" + name + ".png";
    bool ok = w.grab().save(path);
    std::printf("%s %s (%dx%d)\n", ok ? "wrote" : "FAILED", qPrintable(path), w.width(), w.height());
    return ok;
}
} // namespace

int main(int argc, char** argv) {
    // Draws off screen unless a platform is already set, so the tool runs without a display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The C locale keeps decimal points and number formats the same whatever the machine's
    // language.
    QLocale::setDefault(QLocale::c());
    // Its Path() holds the files the tool writes for the windows: the lookup table and the
    // register file.
    test::TempDataHome home;
    const QString folder = argc > 1
                               ? QString(argv[1])
                               : QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../screenshots");
    QDir().mkpath(folder);

    // The process-wide simulated bank is reset once, before any window links to it.
    sim::SimBank::Process().Reset();
    test::ScriptedOperator op;
    bool ok = true;
    // Ports 0 and 2 each get a fresh main window. Pictures of port 2 carry the "_sdi" suffix, and
    // the extra windows are drawn only on port 0.
    for (int port : {0, 2}) {
        CTessel_5Dlg w;
        w.SetOperator(&op);
        // The chooser hands back the simulated port, so OnInitDialog needs no choice from the
        // operator.
        w.SetPortChooser([port](CTessel_5Dlg&) { return test::SimulatedPort(port); });
        // If the main window fails to start, the tool exits at once with 1 and draws nothing
        // further.
        if (!w.OnInitDialog()) {
            std::fprintf(stderr, "the main window did not start on port %d\n", port);
            return 1;
        }
        w.show();
        QApplication::processEvents();
        const QString suffix = port == 2 ? "_sdi" : "";
        ok &= save(w, folder, "main_window" + suffix);
        if (port == 0) ok &= save(*w.CameraInfo(), folder, "camera_info");
        if (port == 0) ok &= saveTransferWindows(w, op, home.Path(), folder);
        if (port == 0) ok &= saveTerminalAndPorts(w, op, folder);
        if (port == 0) ok &= saveTrendAndCompare(w, home.Path(), folder);
        if (port == 0) ok &= saveProcessingModes(w, folder);
        // The areas are set before the dialog loop, so the AOI dialog's picture shows them.
        if (port == 0) setSeveralAreas(w);
        // Every dialog id is tried and a null dialog is skipped. Each file is named by the
        // dialog's ClassName plus the port's suffix.
        for (int id = 0; id < static_cast<int>(DialogId::Count); ++id) {
            COptionDialog* d = w.Dialog(static_cast<DialogId>(id));
            if (!d) continue;
            d->show();
            QApplication::processEvents();
            ok &= save(*d, folder, d->ClassName() + suffix);
        }
        ok &= savePatternSuperimposed(w, folder, suffix);
        if (port == 0) ok &= saveDataOutput(w, folder);
    }
    {
        // The Color window on a colour camera (a monochrome one greys it all), in manual mode.
        CTessel_5Dlg w;
        w.SetOperator(&op);
        w.SetPortChooser([](CTessel_5Dlg&) { return test::SimulatedPort(1); });
        if (!w.OnInitDialog()) return 1;
        // The white balance is written before InitControls, so the controls show that setting.
        w.Link().SetParamInt("WhiteBalance", 3, true);
        if (COptionDialog* d = w.Dialog(DialogId::Color)) {
            d->InitControls();
            d->show();
            QApplication::processEvents();
            ok &= save(*d, folder, "CDlgColor_color");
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
    // These last three draw stand-alone controls with no camera behind them.
    ok &= saveNumericControl(folder);
    ok &= saveDoubleSliders(folder);
    ok &= saveLevelTool(folder);
    // A single failed picture makes the exit code 1.
    return ok ? 0 : 1;
}

namespace {
// Runs "help" and a raw read through the terminal input as if typed, then draws the terminal with
// both outputs; the same command is sent again afterwards. The Select Port window then scans only
// the serial libraries found in the executable's folder.
bool saveTerminalAndPorts(CTessel_5Dlg& w, Operator& op, const QString& folder) {
    bool ok = true;
    w.OnCommand(cmd::CommandTerminal);
    CTerminal* terminal = w.Terminal();
    terminal->Input()->setText("help");
    terminal->RunInput();
    terminal->Input()->setText("HEX:52600C");
    terminal->RunInput();
    QApplication::processEvents();
    ok &= save(*terminal, folder, "CTerminal");
    w.OnCommand(cmd::CommandTerminal);

    CPortSelector selector(ports::LinkProbeFactory({w.Document(), true, &op}), op, &w);
    selector.SetSettingsSource([] {
        ports::ScanSettings s;
        s.libraries = ports::FindSerialLibraries({ports::ExecutableFolder()});
        return s;
    });
    // The spy exists before show, so a scanFinished emitted as soon as the scan starts is still
    // caught.
    QSignalSpy finished(&selector, &CPortSelector::scanFinished);
    selector.show();
    // Waits at most 60 seconds. A scan that does not finish fails this picture and skips the
    // selector's picture.
    if (!finished.wait(60000)) {
        std::fprintf(stderr, "the Select Port window did not finish its scan\n");
        return false;
    }
    selector.setMinimumSize(520, 260); // room for the camera column
    selector.SelectRow(0);
    QApplication::processEvents();
    ok &= save(selector, folder, "CPortSelector");
    // reject closes the selector without a choice.
    selector.reject();
    return ok;
}

bool saveTransferWindows(CTessel_5Dlg& w, Operator& op, const std::string& home, const QString& folder) {
    bool ok = true;
    // The profile's Factory value is 1 while the Download Terminal is built and drawn, and it is
    // set back to 0 after the terminal is cancelled.
    Profile::WriteInt(ini::Communications, "Factory", 1);
    const std::string lut = home + "/gamma_2.2.lut";
    {
        std::ofstream file(lut, std::ios::binary);
        file << ":Table\r\n";
        // Writes a ":Table" section of 4096 index,value lines with value index/4, so the last line
        // reads "4095,1023".
        for (int i = 0; i < 4096; ++i) file << i << "," << i / 4 << "\r\n";
    }
    CDlgDownloadTerminal terminal(w.Link(), op, &w);
    terminal.OnInitDialog();
    terminal.FileTypeList()->setCurrentIndex(terminal.FileTypeList()->findText("LUT1 (lut)"));
    terminal.SetPath(QString::fromStdString(lut));
    terminal.OnBnClickedBtLoad();
    // No timer runs here. Twenty-four transfer ticks are driven by hand, leaving the upload part
    // way.
    for (int i = 0; i < 24; ++i) terminal.OnTimer(CDlgDownloadTerminal::kTimerTransfer);
    terminal.show();
    QApplication::processEvents();
    ok &= save(terminal, folder, "CDlgDownloadTerminal");
    terminal.OnCancel();
    Profile::WriteInt(ini::Communications, "Factory", 0);

    // Six words go into camera 0's parameter flash from byte 0x50000, most significant byte first,
    // the last word being 0. This happens before the DPM window is built, so that window reads
    // them.
    std::vector<uint8_t>& flash = sim::SimBank::Process().Camera(0).ParamFlash().Bytes();
    const uint32_t words[] = {0xC005000A, 0x4011002C, 0x80230101, 0xC1FF01E0, 0x40270140, 0};
    size_t at = 0x50000;
    for (uint32_t word : words)
        for (int i = 0; i < 4; ++i) flash[at++] = static_cast<uint8_t>(word >> (24 - 8 * i));
    CDlgDPM dpm(w.Link(), op, &w);
    dpm.OnInitDialog();
    dpm.show();
    QApplication::processEvents();
    ok &= save(dpm, folder, "CDlgDPM");
    return ok;
}
} // namespace

namespace {
// The host lays out a label and its buddy numeric control. OpenSlider drops down a separate
// window, so the picture is composed by hand on a pixmap instead of through save.
bool saveNumericControl(const QString& folder) {
    QWidget host;
    auto* grid = new QGridLayout(&host);
    auto* label = new QLabel("Gain #&1 [dB]:");
    auto* control = new VuNumericControl;
    label->setBuddy(control);
    grid->addWidget(label, 0, 0);
    grid->addWidget(control, 0, 1);
    grid->setRowStretch(1, 1);
    const VuScale gain = VuLinearScale(0.0, 341.0 / 12.0);
    control->SetFormat("%.1f");
    control->Initialise(0.0, 36.0, gain.ToValue(682), 1023, false, false, gain);
    host.resize(280, 90);
    host.show();
    QApplication::processEvents();
    control->OpenSlider();
    QApplication::processEvents();
    // The slider window is a window of its own: drawn onto the host's picture.
    VuSlider& slider = *control->SliderWindow();
    QPixmap picture(host.size());
    picture.fill(host.palette().window().color());
    QPainter painter(&picture);
    painter.drawPixmap(0, 0, host.grab());
    // mapFromGlobal turns the slider's screen position into host coordinates, so its picture lands
    // where it was dropped down.
    painter.drawPixmap(host.mapFromGlobal(slider.geometry().topLeft()), slider.grab());
    painter.end();
    control->CloseSlider();
    const QString path = folder + "/VuNumericControl.png";
    const bool ok = picture.save(path);
    std::printf("%s %s (%dx%d)\n", ok ? "wrote" : "FAILED", qPrintable(path), picture.width(),
                picture.height());
    return ok;
}
} // namespace

namespace {
// All three sliders run from 0 to 4095 in integer steps. The second row locks its high thumb at
// 4095, and the vertical slider spans three grid rows beside both.
bool saveDoubleSliders(const QString& folder) {
    QWidget host;
    auto* grid = new QGridLayout(&host);
    const auto horizontal = [&](int row, const QString& caption, double low, double high, bool lockHigh) {
        auto* control = new VuDoubleSliderControl;
        control->SetIntegerMode(true);
        control->SetRange(0, 4095);
        control->Slider()->SetValues(low, high);
        control->Slider()->SetLocked(VuDoubleSlider::High, lockHigh);
        grid->addWidget(new QLabel(caption), row, 0);
        grid->addWidget(control, row, 1);
    };
    horizontal(0, "Thresholds X1, X2:", 1024, 3072, false);
    horizontal(1, "Threshold X1:", 1400, 4095, true);
    auto* vertical = new VuDoubleSliderControl(nullptr, VuDoubleSlider::Track::VerticalUp);
    vertical->SetIntegerMode(true);
    vertical->SetRange(0, 4095);
    vertical->Slider()->SetValues(900, 2600);
    grid->addWidget(vertical, 0, 2, 3, 1);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(2, 1);
    host.resize(420, 200);
    host.show();
    return save(host, folder, "VuDoubleSlider");
}

bool saveLevelTool(const QString& folder) {
    QWidget host;
    auto* grid = new QGridLayout(&host);
    const char* names[] = {"0 Disable",
                           "1 Single Threshold Binary",
                           "2 Dual Threshold Binary",
                           "3 Dual Threshold Gray",
                           "4 Dual Threshold Contrast",
                           "5 One Point Correction",
                           "6 Two Point Correction"};
    // The seven modes fill four columns: mode/4 picks the row pair and mode%4 the column. For
    // example, mode 5 goes to row 2, column 1, with its caption in row 3. Only mode 6 gets 700 as
    // its third value.
    for (int mode = 0; mode <= 6; ++mode) {
        auto* tool = new VuSixStateLevelTool;
        tool->setFixedSize(160, 160);
        tool->SetRange(4095, 4095);
        tool->SetMode(mode);
        tool->SetValues(1200, 2900, mode == 6 ? 700 : 1900, 3300);
        auto* caption = new QLabel(names[mode]);
        caption->setAlignment(Qt::AlignHCenter);
        grid->addWidget(tool, 2 * (mode / 4), mode % 4, Qt::AlignHCenter);
        grid->addWidget(caption, 2 * (mode / 4) + 1, mode % 4);
    }
    host.show();
    return save(host, folder, "VuSixStateLevelTool");
}
} // namespace
namespace {
bool saveTrendAndCompare(CTessel_5Dlg& w, const std::string& home, const QString& folder) {
    bool ok = true;
    CDlgCameraInfo& info = *w.CameraInfo();
    CTrendPlot& trend = info.Trend();
    // A camera warming up over ten minutes, its frame rate lowered half way.
    const qint64 start = trend.Now() + 1000;
    // 301 samples are added, one every 2 seconds from 0 to 600 s, starting one second after the
    // trend's now.
    for (int s = 0; s <= 600; s += 2) {
        const qint64 at = start + s * 1000;
        // The temperature climbs from 30 towards 36 with a 300 s time constant, plus a small wave,
        // and is rounded to quarter degrees. For example, 35.19 becomes round(140.76)/4 = 35.25.
        const double warming = 30.0 + 6.0 * (1.0 - std::exp(-s / 300.0)) + 0.25 * std::sin(s / 14.3);
        trend.AddSample(CDlgCameraInfo::kTemperatureSeries, std::round(warming * 4) / 4, at);
        // The frame rate drops from 102.459 to 60 at 300 s, half way through.
        trend.AddSample(CDlgCameraInfo::kFrameRateSeries, s < 300 ? 102.459 : 60.0, at);
    }
    info.SetTemperatureText("35.75");
    info.SetFrameRate("60.000");
    ok &= save(info, folder, "camera_info_trend");

    // The workspace is saved first and TestMode and Depth are changed afterwards, so the compare
    // window finds two settings that differ from the file.
    const std::string rgs = home + "/approved.rgs";
    w.Link().SaveWorkspaceToFile(rgs);
    w.Link().SetParamInt("TestMode", 5, true);
    w.Link().SetParamInt("Depth", 3, true);
    CDlgCompareFile compare(w.Link(), rgs, &w);
    compare.Table().selectRow(0);
    compare.show();
    QApplication::processEvents();
    ok &= save(compare, folder, "CDlgCompareFile");
    return ok;
}
// Returns false when there is no Settings dialog. Otherwise it sets four parameters, then runs the
// event loop for 700 ms in calls of at most 50 ms, so the tap animation has moved before the
// picture.
bool saveDataOutput(CTessel_5Dlg& w, const QString& folder) {
    COptionDialog* d = w.Dialog(DialogId::Settings);
    if (!d) return false;
    for (auto [name, value] : {std::pair{"TapMode", 1}, {"Format", 1}, {"Depth", 0}, {"Shift", 3}})
        w.Link().SetParamInt(name, value, true);
    d->show();
    QElapsedTimer running;
    running.start();
    while (running.elapsed() < 700) QApplication::processEvents(QEventLoop::AllEvents, 50);
    return save(*d, folder, d->ClassName() + "_8bit");
}
} // namespace

namespace {
// Returns true when there is no Test dialog, so a camera without one does not fail the run. The
// mode is chosen by emitting activated, as a user choice would. Each box is clicked only when
// unchecked, so both end checked whatever their start, and the scale text is set before the scale
// is ticked.
bool savePatternSuperimposed(CTessel_5Dlg& w, const QString& folder, const QString& suffix) {
    auto* d = dynamic_cast<CDlgPattern*>(w.Dialog(DialogId::Test));
    if (!d) return true;
    const CDlgPattern::Ui& u = d->Widgets();
    emit u.testMode->activated(kSuperimposedEntry);
    for (QCheckBox* box : {u.crosshair, u.lines})
        if (!box->isChecked()) box->click();
    u.scaleEdit->setText("5.5");
    if (!u.scale->isChecked()) u.scale->click();
    d->show();
    QApplication::processEvents();
    return save(*d, folder, "CDlgPattern_superimposed" + suffix);
}
} // namespace

namespace {
// Returns false without the Dsp dialog. Area mode button 1 is chosen and four thresholds are
// written, then modes 1 to 6 are each drawn. Mode 0 and area button 0 are restored and the dialog
// hidden, because main's dialog loop draws this dialog again later.
bool saveProcessingModes(CTessel_5Dlg& w, const QString& folder) {
    auto* d = dynamic_cast<CDlgImageEnhancement2*>(w.Dialog(DialogId::Dsp));
    if (!d) return false;
    bool ok = true;
    d->show();
    d->Widgets().area->ModeButton(1)->click();
    for (auto [name, value] : {std::pair{"Thresh_X1", 1100}, {"Thresh_X2", 2900}, {"Thresh_Y1", 2300},
                               {"Thresh_Y2", 3500}})
        w.Link().SetParamInt(name, value, true);
    for (int mode = 1; mode <= 6; ++mode) {
        emit d->Widgets().mode->activated(mode);
        QApplication::processEvents();
        ok &= save(*d, folder, QString("CDlgImageEnhancement2_mode%1").arg(mode));
    }
    emit d->Widgets().mode->activated(0);
    d->Widgets().area->ModeButton(0)->click();
    d->hide();
    return ok;
}
} // namespace

namespace {
// Index 0 is the master area, and area 2's state 2 is the excluded one. Each offset is set to 0
// before its size is written and to its value after, so every size is written with the offset at
// 0. InitControls makes the AOI dialog read the new values.
void setSeveralAreas(CTessel_5Dlg& w) {
    const struct {
        int index, x, y, width, height, state;
    } areas[] = {{0, 40, 30, 560, 420, 1},
                 {1, 80, 60, 160, 120, 1},
                 {2, 300, 200, 200, 150, 2},
                 {3, 60, 260, 120, 100, 1}};
    for (const auto& a : areas) {
        const std::string n = std::to_string(a.index);
        w.Link().SetParamInt("AOI_Area_X" + n, 0, true);
        w.Link().SetParamInt("AOI_Area_Width" + n, a.width, true);
        w.Link().SetParamInt("AOI_Area_X" + n, a.x, true);
        w.Link().SetParamInt("AOI_Area_Y" + n, 0, true);
        w.Link().SetParamInt("AOI_Area_Height" + n, a.height, true);
        w.Link().SetParamInt("AOI_Area_Y" + n, a.y, true);
        w.Link().SetParamInt("EnableAreas_" + n, a.state, true);
    }
    if (COptionDialog* aoi = w.Dialog(DialogId::Aoi)) aoi->InitControls();
}
} // namespace
