// The main window end to end on the simulated camera (in-process front):
// start-up, the SDI series, polling and reconnection, the menu commands and
// the profile keys they write.
#include "app/Tessel_5Dlg.h"
#include "base/Profile.h"
#include "sim/SimBank.h"
#include "tests/support/SimulatedPort.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <set>
#include <vector>

using namespace tessel;

namespace {

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        bank().Reset();
        bank().UseFakeClock();
    }
    static sim::SimBank& bank() { return sim::SimBank::Process(); }

    // A main window started on simulated port `port`.
    std::unique_ptr<CTessel_5Dlg> start(int port, bool expectOk = true) {
        auto w = std::make_unique<CTessel_5Dlg>();
        w->SetOperator(&op);
        w->SetPortChooser([port](CTessel_5Dlg&) { return test::SimulatedPort(port); });
        EXPECT_EQ(w->OnInitDialog(), expectOk);
        return w;
    }
    QSettings ini() const { return QSettings(QString::fromStdString(home.IniPath()), QSettings::IniFormat); }

    test::TempDataHome home;
    test::ScriptedOperator op;
};

} // namespace

TEST_F(MainWindowTest, StartsUpOnTheSimulatedCamera) {
    auto w = start(0);
    EXPECT_EQ(w->SetDefaultCount(), 3); // before the port, with the port, after it
    EXPECT_TRUE(w->IsConnected());
    EXPECT_EQ(w->StatusIcon(), kIconConnectedOk);
    EXPECT_EQ(w->CurrentPort(), "libclsersim.so");
    EXPECT_NE(w->CameraInfo()->SizeText(), "0000x0000");
    EXPECT_NE(w->CameraInfo()->FrameTimeText(), "---------");
    EXPECT_NE(w->CameraInfo()->TemperatureText(), "---------");
    for (int id : {kTimerFrameTime, kTimerExposure, kTimerTemperature}) EXPECT_TRUE(w->TimerActive(id)) << id;
    EXPECT_EQ(w->Link().SeriesTag(), "_QP_");
    EXPECT_TRUE(op.Log().empty()) << op.Texts().front();
    // The boot space and the baud rate carry their check marks.
    EXPECT_TRUE(w->Action(cmd::BootFactory)->isChecked());
    EXPECT_EQ(w->Action(cmd::Baud9600 + 4)->isChecked(), w->Link().CurrentBaudRate() == 115200);
}

TEST_F(MainWindowTest, CancelledSelectionEndsTheProgram) {
    CTessel_5Dlg w;
    w.SetOperator(&op);
    w.SetPortChooser([](CTessel_5Dlg&) { return PortChoice{}; });
    EXPECT_FALSE(w.OnInitDialog());
}

// A CamDef.xml beside the program that does not parse ends the start-up after
// its one message, before any port is scanned.
TEST_F(MainWindowTest, BrokenDefinitionBesideTheProgramEndsTheStartUp) {
    QTemporaryDir folder;
    QFile file(folder.filePath("CamDef.xml"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<CamDef><Unclosed></CamDef>");
    file.close();
    CTessel_5Dlg w;
    w.SetOperator(&op);
    w.SetDefinitionFolder(folder.path().toStdString());
    bool asked = false;
    w.SetPortChooser([&asked](CTessel_5Dlg&) {
        asked = true;
        return test::SimulatedPort(0);
    });
    EXPECT_FALSE(w.OnInitDialog());
    EXPECT_FALSE(asked);
    ASSERT_EQ(op.Log().size(), 1u);
    EXPECT_EQ(op.Log().front().kind, test::ScriptedOperator::Entry::Inform);
}

TEST_F(MainWindowTest, ASelectionNamedNotCreatesNoDialogs) {
    CTessel_5Dlg w;
    w.SetOperator(&op);
    w.SetPortChooser([](CTessel_5Dlg&) {
        PortChoice c;
        c.accepted = true;
        c.name = "Not Detected";
        c.index = 0;
        return c;
    });
    w.OnInitDialog();
    EXPECT_TRUE(w.Document()); // the definition is loaded all the same
    for (int id = 0; id < static_cast<int>(DialogId::Count); ++id)
        EXPECT_EQ(w.Dialog(static_cast<DialogId>(id)), nullptr) << id;
    EXPECT_FALSE(w.TimerActive(kTimerFrameTime));
}

TEST_F(MainWindowTest, OptionDialogsExistWithTheirButtons) {
    auto w = start(0);
    for (DialogId id : {DialogId::Exposure, DialogId::Trigger, DialogId::Pulse, DialogId::Strobe,
                        DialogId::IO, DialogId::Color}) {
        COptionDialog* d = w->Dialog(id);
        ASSERT_NE(d, nullptr);
        ASSERT_NE(d->Button(), nullptr);
        EXPECT_FALSE(d->Button()->isHidden());
    }
    // The SDI series has no trigger and no I/O lines.
    auto sdi = start(2);
    EXPECT_NE(sdi->Dialog(DialogId::Exposure), nullptr);
    EXPECT_NE(sdi->Dialog(DialogId::Color), nullptr);
    EXPECT_EQ(sdi->Dialog(DialogId::Trigger), nullptr);
    EXPECT_EQ(sdi->Dialog(DialogId::IO), nullptr);
    // Nor a pulse generator; it sets its strobes.
    EXPECT_EQ(sdi->Dialog(DialogId::Pulse), nullptr);
    EXPECT_NE(sdi->Dialog(DialogId::Strobe), nullptr);
}

// A View item is offered only for a dialog that exists on the connected
// camera: the dialogs of the other series are greyed,
// and their commands write nothing.
TEST_F(MainWindowTest, ViewItemsOnlyForExistingDialogs) {
    const struct {
        int port;
        std::vector<int> offered; // every dialog; the SDI series has no I/O, Trigger and Pulse
    } cases[] = {{0, {32800, 32801, 32802, 32803, 32804, 32805, 32806, 32807, 32808, 32809, 32810}},
                 {2, {32800, 32804, 32805, 32806, 32807, 32808, 32809, 32810}}};
    for (const auto& c : cases) {
        auto w = start(c.port);
        for (int id = cmd::ViewFirst; id <= cmd::ViewLast; ++id) {
            const bool offered = std::find(c.offered.begin(), c.offered.end(), id) != c.offered.end();
            EXPECT_EQ(w->Action(id)->isEnabled(), offered) << "port " << c.port << " item " << id;
        }
    }
    auto w = start(2);
    w->OnCommand(32803); // Pulse: not on the SDI series
    EXPECT_FALSE(ini().contains("LastConfig/Pulse"));
    EXPECT_TRUE(w->AllShown());
}

TEST_F(MainWindowTest, SdiSeriesHasNoTrigger) {
    auto w = start(2);
    EXPECT_EQ(w->Link().SeriesTag(), "_IDS");
    // The SDI definition has no trigger parameters.
    EXPECT_FALSE(w->Link().HasParam("TriggerType"));
    EXPECT_TRUE(w->Link().HasParam("SDI_Format_Sel"));
}

TEST_F(MainWindowTest, PollingShowsPlaceholdersAndReconnects) {
    auto w = start(0);
    bank().PortFaults(0).silent = true;
    w->OnTimer(kTimerFrameTime);
    EXPECT_EQ(w->CameraInfo()->FrameRateText(), "---------");
    EXPECT_EQ(w->CameraInfo()->FrameTimeText(), "---------");
    EXPECT_EQ(w->CameraInfo()->SizeText(), "0000x0000");
    EXPECT_EQ(w->StatusIcon(), kIconDisconnected);
    EXPECT_FALSE(w->IsConnected());
    // The other timers need a connection and leave the panel alone.
    w->OnTimer(kTimerExposure);
    w->OnTimer(kTimerTemperature);
    const int loads = w->SetDefaultCount();
    bank().PortFaults(0).silent = false;
    w->OnTimer(kTimerFrameTime); // searches the baud rate, identifies, reloads
    EXPECT_TRUE(w->IsConnected());
    EXPECT_EQ(w->SetDefaultCount(), loads + 1);
    EXPECT_NE(w->CameraInfo()->SizeText(), "0000x0000");
    EXPECT_EQ(w->StatusIcon(), kIconConnectedOk);
}

// While nothing answers, one search tick waits for one baud rate's probe, not
// for all of them (the fake clock counts the read time-outs the window sat
// in), and the panel shows placeholders instead of the last values.
TEST_F(MainWindowTest, SearchTicksStayShortWhileNothingAnswers) {
    auto w = start(0);
    ASSERT_NE(w->CameraInfo()->ExposureText(), "---------");
    bank().PortFaults(0).silent = true;
    w->OnTimer(kTimerFrameTime); // notices the loss
    ASSERT_FALSE(w->IsConnected());
    for (const QString& text : {w->CameraInfo()->ExposureText(), w->CameraInfo()->TemperatureText(),
                                w->CameraInfo()->FrameTimeText()})
        EXPECT_EQ(text, "---------");
    sim::Clock& clock = bank().GetClock();
    for (int tick = 0; tick < 7; ++tick) {
        const auto before = clock.Now();
        w->OnTimer(kTimerFrameTime);
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(clock.Now() - before);
        // One rate's probe: two read time-outs of 50 ms (all rates took 750 ms).
        EXPECT_LE(waited.count(), 150) << "tick " << tick;
        EXPECT_FALSE(w->IsConnected());
    }
    // The camera answers again: the search comes round to its rate.
    bank().PortFaults(0).silent = false;
    for (int tick = 0; tick < 5 && !w->IsConnected(); ++tick) w->OnTimer(kTimerFrameTime);
    EXPECT_TRUE(w->IsConnected());
    EXPECT_NE(w->CameraInfo()->FrameTimeText(), "---------");
}

TEST_F(MainWindowTest, TimersWaitWhileAWriteIsReported) {
    auto w = start(0);
    test::ReentrantOperator reporter;
    w->SetOperator(&reporter);
    bank().PortFaults(0).refuseCode = 5;
    const int loads = w->SetDefaultCount();
    uint64_t during = 0;
    bool refreshArmed = false;
    reporter.onInform = [&] {
        // The report's event loop: every tick falls into the write.
        const uint64_t before = w->Link().TransactionCount();
        for (int id : {kTimerFrameTime, kTimerExposure, kTimerTemperature, kTimerRefresh}) w->OnTimer(id);
        during = w->Link().TransactionCount() - before;
        refreshArmed = w->TimerActive(kTimerRefresh);
    };
    EXPECT_NE(w->Link().SetParamInt("ExposureDuration", 1000, true), 0);
    EXPECT_EQ(reporter.Count("on write <ExposureDuration>"), 1u);
    EXPECT_EQ(during, 0u);     // no tick talked to the camera or reloaded anything
    EXPECT_TRUE(refreshArmed); // the refresh comes again later
    EXPECT_EQ(w->SetDefaultCount(), loads);
    bank().PortFaults(0).refuseCode = -1;
    w->SetOperator(&op);
}

TEST_F(MainWindowTest, ViewCommandsWriteTheirKeys) {
    auto w = start(0);
    static const char* keys[] = {"Settings", "DSP",      "Color", "IO",    "Trigger",
                                 "Pulse",    "Exposure", "Test",  "Strobe"};
    ASSERT_TRUE(w->AllShown());
    w->OnCommand(cmd::SelectAll);
    EXPECT_FALSE(w->AllShown());
    for (const char* k : keys) EXPECT_EQ(ini().value(QString("LastConfig/") + k).toInt(), 0) << k;
    w->OnCommand(cmd::SelectAll);
    for (const char* k : keys) EXPECT_EQ(ini().value(QString("LastConfig/") + k).toInt(), 1) << k;
    w->OnCommand(32802); // Trigger
    EXPECT_EQ(ini().value("LastConfig/Trigger").toInt(), 0);
    EXPECT_TRUE(w->Button(1002)->isHidden());
    EXPECT_FALSE(w->AllShown());
    EXPECT_FALSE(w->Action(cmd::SelectAll)->isChecked());
    const bool animationOff = w->AnimationDisabled();
    w->OnCommand(cmd::DisableAnimation);
    EXPECT_EQ(ini().value("LastConfig/Animation").toInt(), animationOff ? 1 : 0);
    w->OnCommand(cmd::Debug);
    EXPECT_EQ(ini().value("LastConfig/Debug").toInt(), 1);
    EXPECT_TRUE(w->Action(cmd::Debug)->isChecked());
}

// Every menu item can be chosen from the keyboard: a mnemonic of its own in
// its menu, and the common commands carry the desktop's standard shortcuts.
TEST_F(MainWindowTest, MenuItemsHaveMnemonicsAndStandardShortcuts) {
    auto w = start(0);
    std::function<void(QMenu*)> check = [&](QMenu* menu) {
        std::set<QChar> used;
        for (QAction* a : menu->actions()) {
            if (a->isSeparator()) continue;
            const QString text = a->text();
            const qsizetype amp = text.indexOf('&');
            ASSERT_TRUE(amp >= 0 && amp + 1 < text.size()) << text.toStdString();
            EXPECT_TRUE(used.insert(text[amp + 1].toLower()).second)
                << "mnemonic of " << text.toStdString() << " twice in " << menu->title().toStdString();
            if (a->menu()) check(a->menu());
        }
    };
    for (QAction* top : w->menuBar()->actions()) check(top->menu());
    const struct {
        int command;
        QKeySequence::StandardKey key;
    } shortcuts[] = {{cmd::Exit, QKeySequence::Quit},
                     {cmd::LoadFile, QKeySequence::Open},
                     {cmd::SaveFile, QKeySequence::Save},
                     {cmd::OpenHelp, QKeySequence::HelpContents}};
    for (const auto& s : shortcuts)
        EXPECT_EQ(w->Action(s.command)->shortcut(), QKeySequence(s.key)) << s.command;
    // The shortcut reaches its command from the window.
    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    const std::string rgs = home.Path() + "/keys.rgs";
    op.AnswerFile(rgs);
    QTest::keySequence(w.get(), QKeySequence::Save);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(rgs)));
}

// The dialog buttons are reached with Tab and pressed with Space or Return:
// the dialog opens pinned and closes again.
TEST_F(MainWindowTest, DialogButtonsWorkFromTheKeyboard) {
    auto w = start(0);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    CDrawButton* pulse = w->Dialog(DialogId::Pulse)->Button(); // the button before Exposure's
    CDrawButton* exposure = w->Dialog(DialogId::Exposure)->Button();
    pulse->setFocus();
    ASSERT_TRUE(pulse->hasFocus());
    QTest::keyClick(pulse, Qt::Key_Tab);
    ASSERT_TRUE(exposure->hasFocus());
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return}) {
        QTest::keyClick(exposure, key);
        EXPECT_TRUE(exposure->IsPinned()) << key;
        EXPECT_TRUE(w->Dialog(DialogId::Exposure)->isVisible()) << key;
        QTest::keyClick(exposure, key);
        EXPECT_FALSE(exposure->IsPinned()) << key;
        EXPECT_FALSE(w->Dialog(DialogId::Exposure)->isVisible()) << key;
    }
    EXPECT_EQ(w->StatusButton()->accessibleName(), "Camera link state");
}

TEST_F(MainWindowTest, SaveToFactoryNeedsTheKeyAndAYes) {
    auto w = start(0);
    EXPECT_FALSE(w->Action(cmd::SaveFactory)->isEnabled()); // "Factory" 0
    Profile::WriteInt(ini::Communications, "Factory", 1);
    w->OnCommand(cmd::LoadWorkspace);
    EXPECT_TRUE(w->Action(cmd::SaveFactory)->isEnabled());
    const uint64_t before = w->Link().TransactionCount();
    op.AnswerAsk(false);
    w->OnCommand(cmd::SaveFactory);
    EXPECT_EQ(op.Count("Do you want to save current settings to Factory Space?"), 1u);
    EXPECT_EQ(w->Link().TransactionCount(), before); // nothing written
    op.AnswerAsk(true);
    w->OnCommand(cmd::SaveFactory);
    EXPECT_EQ(w->Link().TransactionCount(), before + 3); // supervisor on, save, supervisor off
}

TEST_F(MainWindowTest, SoftResetRestoresTheBootSpace) {
    auto w = start(0);
    ASSERT_EQ(w->Link().SetParamInt("ExposureDuration", 1234, true), 0);
    op.AnswerAsk(false);
    w->OnCommand(cmd::SoftReset);
    int64_t exposure = 0;
    w->Link().GetParamInt("ExposureDuration", exposure);
    EXPECT_EQ(exposure, 1234); // cancelled
    op.AnswerAsk(true);
    w->OnCommand(cmd::SoftReset);
    w->Link().GetParamInt("ExposureDuration", exposure);
    EXPECT_NE(exposure, 1234);
    EXPECT_TRUE(w->IsConnected());
}

TEST_F(MainWindowTest, SetBaudRateSwitchesBothEnds) {
    auto w = start(0);
    w->OnCommand(cmd::Baud9600 + 3); // 57600
    EXPECT_EQ(bank().Camera(0).Baud(), 57600u);
    bool ping = false;
    EXPECT_EQ(w->Link().GetParamBool("Ping", ping), 0);
    EXPECT_TRUE(ping);
    EXPECT_TRUE(w->Action(cmd::Baud9600 + 3)->isChecked());
}

TEST_F(MainWindowTest, RegisterFilesFromTheMenu) {
    auto w = start(0);
    const std::string rgs = home.Path() + "/work.rgs";
    op.AnswerFile(rgs);
    w->OnCommand(cmd::SaveFile);
    ASSERT_TRUE(QFile::exists(QString::fromStdString(rgs)));
    op.AnswerFile(rgs);
    w->OnCommand(cmd::LoadFile);
    EXPECT_TRUE(w->Action(cmd::LoadFile)->isChecked());
    const std::string dump = home.Path() + "/dump.txt";
    op.AnswerFile(dump);
    w->OnCommand(cmd::SaveDump);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(dump)));
    // A cancelled file choice does nothing.
    w->OnCommand(cmd::SaveFile);
}

TEST_F(MainWindowTest, OpenHelpShowsTheManualOrSaysWhyNot) {
    auto w = start(0);
    std::vector<QString> opened;
    bool launcher = true;
    w->SetUrlOpener([&](const QString& url) {
        opened.push_back(url);
        return launcher;
    });
    w->OnCommand(cmd::OpenHelp);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(opened[0].startsWith("file:///") && opened[0].endsWith("/help/Tessel.html"))
        << opened[0].toStdString();
    EXPECT_TRUE(op.Log().empty());
    // No browser launcher on the desktop: a message box says so and names the file.
    launcher = false;
    w->OnCommand(cmd::OpenHelp);
    ASSERT_EQ(op.Log().size(), 1u);
    EXPECT_EQ(op.Log()[0].kind, test::ScriptedOperator::Entry::Inform);
    EXPECT_NE(op.Log()[0].text.find("no program to show web pages"), std::string::npos) << op.Log()[0].text;
    EXPECT_NE(op.Log()[0].text.find("/help/Tessel.html"), std::string::npos) << op.Log()[0].text;
}

TEST_F(MainWindowTest, AboutShowsVersionAndIdentity) {
    auto w = start(0);
    QString about = w->AboutText();
    EXPECT_TRUE(about.contains("Version ")) << about.toStdString();
    // Version bytes, then kind and sensor after a blank.
    EXPECT_TRUE(about.contains("\nFirmware: 01.02.03 Application Mono\n")) << about.toStdString();
    EXPECT_TRUE(about.contains("Part number: ")) << about.toStdString();
}

TEST_F(MainWindowTest, CameraLostDuringACommandLeavesAWorkingWindow) {
    auto w = start(0);
    bank().PortFaults(0).silent = true;
    w->OnCommand(cmd::LoadFactory);
    w->OnCommand(cmd::BootUser1);
    w->OnCommand(cmd::LoadWorkspace);
    EXPECT_FALSE(w->IsConnected());
    EXPECT_EQ(w->CameraInfo()->SizeText(), "0000x0000");
    bank().PortFaults(0).silent = false;
    w->OnTimer(kTimerFrameTime);
    EXPECT_TRUE(w->IsConnected());
}
