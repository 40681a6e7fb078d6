// The "Command Terminal" window on the simulated camera: its settings and
// their profile keys, the input line (Enter, recall, completion), the history
// (1000 lines, the operator's view kept), the resize rule, the close box, the
// echo while the window exists, and the window inside the main window
// (menu command, polling period and switch, error checking, port switch).
// Also renders the window to <build>/screenshots/CTerminal.png.
#include "base/Profile.h"
#include "app/Tessel_5Dlg.h"
#include "terminal/Terminal.h"
#include "tests/support/SimulatedPort.h"
#include "tests/terminal/TerminalTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include <gtest/gtest.h>

using namespace tessel;
using namespace tessel::test;

namespace {

QSettings ini(const TempDataHome& home) {
    return QSettings(QString::fromStdString(home.IniPath()), QSettings::IniFormat);
}

// Clears the field first so text left there (a recalled line, or a refused line that stays for
// correction) is not put in front of the new line. Then it types the characters and presses
// Return, which is how the window runs a line.
void typeLine(CTerminal& t, const QString& text) {
    t.Input()->clear();
    QTest::keyClicks(t.Input(), text);
    QTest::keyClick(t.Input(), Qt::Key_Return);
}

// Fixture for the window on its own: `sim` supplies the simulated link and the temporary data home
// whose INI file the window reads and writes.
class TerminalWindow : public ::testing::Test {
protected:
    // The window, created after the test has prepared the profile.
    CTerminal& window() {
        // The window is built on first use, so a test can write the profile before the constructor
        // reads it. `terminal.reset()` destroys the window, and the next call builds a fresh one
        // that reads the profile again.
        if (!terminal) terminal = std::make_unique<CTerminal>(*sim.link);
        return *terminal;
    }
    void showWindow() {
        window().show();
        window().activateWindow();
        // Key and mouse events only reach widgets that are on screen. The ASSERT stops only this
        // helper, not the test that called it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    }

    SimLinkFixture sim;
    std::unique_ptr<CTerminal> terminal;
};

TEST_F(TerminalWindow, SettingsComeFromTheProfile) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, int>> keys; // "Section/Key" = value
        bool pollingDisabled;
        int pollingTime;
        bool errorCheckingDisabled;
    };
    // Each case starts from an emptied profile and a newly built window. With no keys at all,
    // polling is disabled and the period is 2000 ms.
    const Case cases[] = {
        {"defaults", {}, true, 2000, false},
        {"stored",
         {{"LastConfig/DisablePolling", 0},
          {"LastConfig/PollingTime", 500},
          {"Communications/CheckErrorDisabled", 1}},
         false,
         500,
         true},
        // A box is set only by exactly 1; a period of 0 would poll without pause.
        {"odd values",
         {{"LastConfig/DisablePolling", 2},
          {"LastConfig/PollingTime", 0},
          {"Communications/CheckErrorDisabled", 2}},
         false,
         CTerminal::kMinPollingTime,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Destroy the window before the keys are written, so that `window()` below builds one that
        // reads this case's profile.
        terminal.reset();
        QSettings s = ini(sim.home);
        s.clear();
        for (const auto& [key, value] : c.keys) s.setValue(key, value);
        // Flush to the file before the window is constructed and reads it.
        s.sync();
        EXPECT_EQ(window().PollingDisabled(), c.pollingDisabled);
        EXPECT_EQ(window().PollingTime(), c.pollingTime);
        EXPECT_EQ(window().ErrorCheckingDisabled(), c.errorCheckingDisabled);
        // The polling checkbox mirrors PollingDisabled in every case, not just the stored flag.
        EXPECT_EQ(window().PollingBox()->isChecked(), c.pollingDisabled);
    }
}

TEST_F(TerminalWindow, SettingsWriteTheirKeysAndTellTheOwner) {
    showWindow();
    QSignalSpy polling(&window(), &CTerminal::pollingChanged);

    // The box starts checked (disabled by default), so one click clears it. That click writes 0
    // and emits pollingChanged once.
    window().PollingBox()->click(); // set by default: now clear
    EXPECT_EQ(ini(sim.home).value("LastConfig/DisablePolling").toInt(), 0);
    EXPECT_FALSE(window().PollingDisabled());
    EXPECT_EQ(polling.count(), 1);

    // Each click on the error box writes the key (1, then 0) and changes the link's error checking
    // at once. Neither click moves the pollingChanged count.
    window().ErrorCheckingBox()->click();
    EXPECT_EQ(ini(sim.home).value("Communications/CheckErrorDisabled").toInt(), 1);
    EXPECT_TRUE(sim.link->IsErrorCheckingDisabled());
    window().ErrorCheckingBox()->click();
    EXPECT_EQ(ini(sim.home).value("Communications/CheckErrorDisabled").toInt(), 0);
    EXPECT_FALSE(sim.link->IsErrorCheckingDisabled());

    // The period is written when the field loses the focus.
    QSpinBox* field = window().PollingTimeField();
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, "500");
    // Typing alone does not commit: the period is still the old 2000.
    EXPECT_EQ(window().PollingTime(), 2000);
    // Moving the focus away is what commits the field. processEvents delivers the focus-out before
    // the profile is read.
    window().Input()->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(ini(sim.home).value("LastConfig/PollingTime").toInt(), 500);
    EXPECT_EQ(window().PollingTime(), 500);
    // The second signal comes from committing the period.
    EXPECT_EQ(polling.count(), 2);
    // Too short a period is raised to the shortest offered.
    field->setFocus();
    field->selectAll();
    // After selectAll, "5" replaces the field's text. A period that short is raised to
    // kMinPollingTime rather than stored as typed.
    QTest::keyClicks(field, "5");
    window().Input()->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(window().PollingTime(), CTerminal::kMinPollingTime);

    // The error dialog ticks the box; the window writes it when it goes.
    window().SetErrorCheckingDisabled(true);
    EXPECT_TRUE(window().ErrorCheckingBox()->isChecked());
    EXPECT_TRUE(sim.link->IsErrorCheckingDisabled());
    // Destroying the window is what writes the box set by SetErrorCheckingDisabled, so the key is
    // read only after the reset.
    terminal.reset();
    EXPECT_EQ(ini(sim.home).value("Communications/CheckErrorDisabled").toInt(), 1);
}

TEST_F(TerminalWindow, EnterRunsTheInputLine) {
    showWindow();
    typeLine(window(), "stp 2");
    EXPECT_TRUE(window().Input()->text().isEmpty());
    // A successful run leaves this shape: the typed line first, the echo second, a "  Time: " line
    // next to last, and a lone ">" last. The input is emptied.
    const QStringList lines = window().HistoryText().split('\n');
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines.front(), "stp 2");
    EXPECT_EQ(lines[1], "<stp 2 <Gray>");
    EXPECT_TRUE(lines[lines.size() - 2].startsWith("  Time: "));
    EXPECT_EQ(lines.back(), ">");
    // The command reached the simulated camera: the register there now holds the typed 2.
    EXPECT_EQ(sim.Register(0x012C), 2u);

    typeLine(window(), "nosuch 1");
    EXPECT_EQ(window().Input()->text(), "nosuch 1"); // stays for correction
    EXPECT_TRUE(window().HistoryText().endsWith("\nnosuch 1"));

    // Clearing first makes the raw HEX exchange the whole history, exactly three lines: the line,
    // a status line, and the response with its time.
    window().OnBnClickedBtClear();
    typeLine(window(), "HEX:526004");
    const QStringList raw = window().HistoryText().split('\n');
    ASSERT_EQ(raw.size(), 3);
    EXPECT_EQ(raw[0], "HEX:526004");
    EXPECT_EQ(raw[1], "OK; err = 0");
    EXPECT_TRUE(raw[2].contains(QRegularExpression(R"(^Resp = <0x06[0-9A-F]{8}>  Time: [0-9.]+ms$)")))
        << raw[2].toStdString();

    // The Clear button empties both the text and the line counter.
    window().ClearButton()->click();
    EXPECT_TRUE(window().HistoryText().isEmpty());
    EXPECT_EQ(window().HistoryLineCount(), 0);
}

TEST_F(TerminalWindow, UpDownRecallAndTabCompletion) {
    showWindow();
    typeLine(window(), "stp 2");
    typeLine(window(), "stb 1");
    QLineEdit* input = window().Input();
    // "st" is typed but not run. Up recalls the newest line first, then older ones.
    QTest::keyClicks(input, "st");
    QTest::keyClick(input, Qt::Key_Up);
    EXPECT_EQ(input->text(), "stb 1");
    QTest::keyClick(input, Qt::Key_Up);
    EXPECT_EQ(input->text(), "stp 2");
    QTest::keyClick(input, Qt::Key_Down);
    EXPECT_EQ(input->text(), "stb 1");
    QTest::keyClick(input, Qt::Key_Down);
    // Going Down past the newest line gives back the unfinished text rather than an empty field.
    EXPECT_EQ(input->text(), "st"); // what was being typed

    input->setText("aoi e");
    input->setFocus();
    // The focus is checked because Tab normally moves the focus out of a line edit. Here it must
    // complete the text and leave the focus in place.
    ASSERT_TRUE(input->hasFocus());
    QTest::keyClick(input, Qt::Key_Tab);
    EXPECT_EQ(input->text(), "aoi en ");
    EXPECT_TRUE(input->hasFocus());
    window().OnBnClickedBtClear();
    // With several candidates and no longer common prefix, Tab leaves the text alone and lists the
    // candidates in the history. Clearing beforehand puts the list at the start.
    QTest::keyClick(input, Qt::Key_Tab); // nothing more in common: the candidates are listed
    EXPECT_EQ(input->text(), "aoi en ");
    EXPECT_TRUE(window().HistoryText().startsWith("aoi en 1   aoi en 2"));
    QTest::keyClicks(input, "3");
    // Once "3" is typed, only one candidate is left, so it is completed and followed by a space.
    QTest::keyClick(input, Qt::Key_Tab);
    EXPECT_EQ(input->text(), "aoi en 3 ");
}

TEST_F(TerminalWindow, HistoryKeepsTheNewest1000Lines) {
    for (int i = 1; i <= 1100; ++i) window().AppendHistory("line " + std::to_string(i));
    EXPECT_EQ(window().HistoryLineCount(), 1000);
    QTextDocument* doc = window().History()->document();
    EXPECT_EQ(doc->blockCount(), 1000);
    EXPECT_EQ(doc->firstBlock().text(), "line 101");
    EXPECT_EQ(doc->lastBlock().text(), "line 1100");
    // An entry of several lines that crosses the limit.
    window().AppendHistory("a\r\nb\r\nc\r\n");
    EXPECT_EQ(doc->blockCount(), 1000);
    EXPECT_EQ(doc->firstBlock().text(), "line 104");
    EXPECT_EQ(doc->lastBlock().text(), "c");
    // An empty entry adds no line.
    window().AppendHistory("");
    EXPECT_EQ(doc->lastBlock().text(), "c");
}

TEST_F(TerminalWindow, TheOperatorsViewAndSelectionStay) {
    showWindow();
    for (int i = 1; i <= 1000; ++i) window().AppendHistory("line " + std::to_string(i));
    QPlainTextEdit* history = window().History();
    QScrollBar* bar = history->verticalScrollBar();
    // Following the end: new lines scroll into view.
    EXPECT_EQ(bar->value(), bar->maximum());
    window().AppendHistory("line 1001");
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_TRUE(history->textCursor().atEnd());

    // The operator selects line 500 and scrolls there.
    QTextCursor select(history->document()->findBlockByNumber(499));
    select.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    history->setTextCursor(select);
    ASSERT_EQ(history->textCursor().selectedText(), "line 501");
    // Scrolling to 480 leaves the end, so new lines must no longer pull the view down. Ten appends
    // cut ten lines above the view: the selection keeps its text and the value drops from 480 to
    // 470.
    bar->setValue(480);
    for (int i = 1002; i <= 1011; ++i) window().AppendHistory("line " + std::to_string(i));
    EXPECT_EQ(history->textCursor().selectedText(), "line 501");
    EXPECT_EQ(bar->value(), 470); // ten lines were cut above it
}

TEST_F(TerminalWindow, ResizeRule) {
    showWindow();
    for (QSize size : {QSize(700, 500), QSize(1000, 320)}) {
        // The rule checked for each size, for example 700x500: the input and the history are 678
        // wide, the input's bottom edge is 10 px above the window's bottom, and the history is 455
        // minus the input's height tall.
        window().resize(size);
        const int inputHeight = window().Input()->height();
        EXPECT_EQ(window().Input()->width(), size.width() - 22);
        EXPECT_EQ(window().Input()->geometry().bottom() + 1, size.height() - 10);
        EXPECT_EQ(window().History()->width(), size.width() - 22);
        EXPECT_EQ(window().History()->height(), size.height() - inputHeight - 45);
        EXPECT_LT(window().History()->geometry().bottom(), window().Input()->y());
    }
    // The input keeps its height whatever the window's size; only the history takes up the change.
    const int inputHeight = window().Input()->height();
    window().resize(800, 600);
    EXPECT_EQ(window().Input()->height(), inputHeight);
}

TEST_F(TerminalWindow, TheCloseBoxAsksTheOwner) {
    showWindow();
    QSignalSpy asked(&window(), &CTerminal::closeRequested);
    // close() returns false, so the window refuses to close and stays visible. It emits
    // closeRequested once, leaving the decision to its owner.
    EXPECT_FALSE(window().close());
    EXPECT_TRUE(window().isVisible());
    EXPECT_EQ(asked.count(), 1);
}

// The link's lines reach the history only while the window exists, and the
// echo adds no transaction: the same commands cost the same with and without it.
TEST_F(TerminalWindow, EchoWithoutExtraTraffic) {
    const QStringList lines = {"stm 2",   "sdf 1", "sdf", "stp 4",     "stp",
                               "sbl off", "ping",  "gts", "HEX:526004"};
    // Counts the link's transactions around running all nine lines once. The same lambda is used
    // for both runs so they are measured alike.
    auto transactions = [&](const std::function<void(const QString&)>& run) {
        sim.link->SetParamBool("EnableBlackLvl", true, false); // so that "sbl off" is sent each time
        const uint64_t before = sim.link->TransactionCount();
        for (const QString& l : lines) run(l);
        return sim.link->TransactionCount() - before;
    };
    // A bare interpreter on the same link, with no window, gives the baseline. The link reports no
    // terminal attached.
    CTerminalInterpreter bare(*sim.link, {});
    EXPECT_FALSE(sim.link->HasTerminal());
    const uint64_t without = transactions([&](const QString& l) { bare.Run(l.toStdString()); });

    showWindow();
    EXPECT_TRUE(sim.link->HasTerminal());
    const uint64_t with = transactions([&](const QString& l) { typeLine(window(), l); });
    EXPECT_EQ(with, without);
    // Exactly one transaction per line for these nine commands, whether or not the echo is on.
    EXPECT_EQ(with, 9u);
    const QString text = window().HistoryText();
    for (const char* echo : {"<stm 2 <Quad>", "<sdf 1 <2X2E-1Y (Left/Right)>", ">sdf 2X2E-1Y (Left/Right)",
                             ">stp Horizontal Ramp", "<sbl off", ">ping"})
        EXPECT_TRUE(text.contains(echo)) << echo;

    // Destroying the window detaches it from the link. A later parameter write still returns 0
    // with nothing to echo into.
    terminal.reset();
    EXPECT_FALSE(sim.link->HasTerminal());
    EXPECT_EQ(sim.link->SetParamInt("TestMode", 1, true), 0);
}

// ---------------------------------------------------------------------------

class TerminalInMainWindow : public ::testing::Test {
protected:
    // The simulated bank is shared by the whole process, so it is reset and put on the fake clock
    // before each main window is built. OnInitDialog must succeed and must have created the
    // terminal.
    void SetUp() override {
        sim::SimBank::Process().Reset();
        sim::SimBank::Process().UseFakeClock();
        w = std::make_unique<CTessel_5Dlg>();
        w->SetOperator(&op);
        w->SetPortChooser([](CTessel_5Dlg&) { return test::SimulatedPort(0); });
        ASSERT_TRUE(w->OnInitDialog());
        ASSERT_TRUE(w->Terminal());
    }
    // No null check here; SetUp has already asserted that the terminal exists.
    CTerminal& terminal() { return *w->Terminal(); }
    // Shows the window so focus and keys reach the spin box, then replaces its text. Return, not a
    // loss of focus, commits the value here.
    void setPollingTime(int ms) {
        terminal().show();
        QSpinBox* field = terminal().PollingTimeField();
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, QString::number(ms));
        QTest::keyClick(field, Qt::Key_Return);
    }

    TempDataHome home;
    ScriptedOperator op;
    std::unique_ptr<CTessel_5Dlg> w;
};

TEST_F(TerminalInMainWindow, TheMenuCommandShowsAndHidesIt) {
    EXPECT_FALSE(terminal().isVisible());
    EXPECT_FALSE(w->Action(cmd::CommandTerminal)->isChecked());
    // The menu command both shows the window and checks its menu action.
    w->OnCommand(cmd::CommandTerminal);
    EXPECT_TRUE(terminal().isVisible());
    EXPECT_TRUE(w->Action(cmd::CommandTerminal)->isChecked());

    CTerminal* same = w->Terminal();
    // close() is refused and emits closeRequested; the main window handles that after
    // processEvents. The window is only hidden, so the same object is kept.
    terminal().close(); // the close box posts the menu command
    QApplication::processEvents();
    EXPECT_FALSE(terminal().isVisible());
    EXPECT_FALSE(w->Action(cmd::CommandTerminal)->isChecked());
    EXPECT_EQ(w->Terminal(), same);

    w->OnCommand(cmd::LoadWorkspace); // a reload keeps it hidden
    EXPECT_FALSE(terminal().isVisible());
}

TEST_F(TerminalInMainWindow, ThePollingTimeSetsThePeriod) {
    // With an empty profile the main window polls every 2000 ms.
    EXPECT_EQ(w->PollingPeriod(), 2000);
    setPollingTime(500);
    EXPECT_EQ(ini(home).value("LastConfig/PollingTime").toInt(), 500);
    EXPECT_EQ(w->PollingPeriod(), 500);
    for (int id : {kTimerFrameTime, kTimerExposure, kTimerTemperature}) {
        // The three polling timers are found by their object names, "timer" followed by the id.
        // Each must be running at the new 500 ms interval.
        auto* timer = w->findChild<QTimer*>(QString("timer%1").arg(id));
        ASSERT_TRUE(timer);
        EXPECT_TRUE(timer->isActive());
        EXPECT_EQ(timer->interval(), 500) << id;
    }
}

TEST_F(TerminalInMainWindow, DisablePollingKeepsThePollsOutOfTheHistory) {
    // Polling starts disabled. A frame-time poll still talks to the camera, but none of its lines
    // reach the history, while the link's trace flag stays on.
    ASSERT_TRUE(terminal().PollingDisabled());
    terminal().OnBnClickedBtClear();
    const uint64_t before = w->Link().TransactionCount();
    w->OnTimer(kTimerFrameTime);
    EXPECT_GT(w->Link().TransactionCount(), before); // the poll ran
    EXPECT_TRUE(terminal().HistoryText().isEmpty());
    EXPECT_TRUE(w->Link().TraceFlag());

    // Once the box is cleared, the same poll writes both its raw command and its echo into the
    // history.
    terminal().PollingBox()->click();
    EXPECT_EQ(ini(home).value("LastConfig/DisablePolling").toInt(), 0);
    w->OnTimer(kTimerFrameTime);
    EXPECT_TRUE(terminal().HistoryText().contains("CMD=<5260A0>"));
    EXPECT_TRUE(terminal().HistoryText().contains(">gcft "));
}

TEST_F(TerminalInMainWindow, ErrorCheckingFollowsTheBox) {
    // The link starts with reports off; the main window copies the box (clear).
    EXPECT_FALSE(terminal().ErrorCheckingDisabled());
    EXPECT_FALSE(w->Link().IsErrorCheckingDisabled());
    terminal().ErrorCheckingBox()->click();
    EXPECT_TRUE(w->Link().IsErrorCheckingDisabled());
    terminal().ErrorCheckingBox()->click();
    EXPECT_FALSE(w->Link().IsErrorCheckingDisabled());

    // "Disable Error Checking" in the error dialog ticks the box.
    CCameraLink::Response noAnswer{};
    // The scripted operator answers the error dialog with choice 1. ReportWriteError on an empty
    // response returns false, ticks the box, and turns the link's checking off.
    op.AnswerChoose(1);
    EXPECT_FALSE(w->Link().ReportWriteError(noAnswer, "ExposureDuration", 0));
    EXPECT_TRUE(terminal().ErrorCheckingBox()->isChecked());
    EXPECT_TRUE(w->Link().IsErrorCheckingDisabled());
}

TEST_F(TerminalInMainWindow, APortSwitchEmptiesTheHistory) {
    terminal().AppendHistory("before the switch");
    // Both a port switch and a workspace reload empty the history.
    w->OnCommand(cmd::SwitchPort);
    EXPECT_FALSE(terminal().HistoryText().contains("before the switch"));
    terminal().AppendHistory("before the reload");
    w->OnCommand(cmd::LoadWorkspace);
    EXPECT_FALSE(terminal().HistoryText().contains("before the reload"));
}

// Renders the window after a short session, for a look at it.
TEST_F(TerminalInMainWindow, RendersToPng) {
    CTerminal& t = terminal();
    t.OnBnClickedBtClear();
    // A fixed size gives the same picture on each run; the menu command then shows the window.
    t.resize(720, 480);
    w->OnCommand(cmd::CommandTerminal);
    for (const char* line : {"stp 8", "stp", "sbl off", "HEX:526004", "HEX:5260"}) typeLine(t, line);
    typeLine(t, "aoi");
    // Text left in the input without Return, so the picture shows an unfinished line as well.
    t.Input()->setText("aoi en 1 1");
    QApplication::processEvents();
    // The folder sits next to the binaries' folder; mkpath creates it if it is missing, and grab
    // renders the window without a screen copy.
    const QString folder = QString::fromStdString(BinDir()) + "/../screenshots";
    QDir().mkpath(folder);
    EXPECT_TRUE(t.grab().save(folder + "/CTerminal.png"));
}

} // namespace
