// The tessel program's command line: options read before the window system
// starts, and the built program run without a display.
#include "app/CommandLine.h"
#include "tests/support/TestSupport.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

using namespace tessel;
using Action = CommandLine::Action;

TEST(CommandLine, OptionsAndTheirOutcome) {
    const struct {
        std::vector<std::string> args;
        Action action;
        const char* fragment; // in the text printed
    } cases[] = {
        {{}, Action::Run, ""},
        {{"-platform", "offscreen"}, Action::Run, ""},
        {{"--platform=offscreen", "-reverse", "-style", "Fusion"}, Action::Run, ""},
        {{"--help"}, Action::Help, "Usage: tessel [OPTION]"},
        {{"-h"}, Action::Help, "--version"},
        {{"--version"}, Action::Version, "tessel 1."},
        {{"--bogus"}, Action::Error, "tessel: unknown option '--bogus'\nTry 'tessel --help'"},
        {{"-x"}, Action::Error, "unknown option '-x'"},
        {{"-reverse=1"}, Action::Error, "unknown option '-reverse=1'"},
        {{"camera.rgs"}, Action::Error, "unexpected argument 'camera.rgs'"},
        {{"-platform"}, Action::Error, "option '-platform' needs a value"},
        // A value of a Qt option is never read as an option of its own.
        {{"-style", "--help"}, Action::Run, ""},
        // --help anywhere wins over a wrong option before it.
        {{"--bogus", "--help"}, Action::Help, "Usage: tessel"},
    };
    for (const auto& c : cases) {
        const CommandLine line = ParseCommandLine(c.args);
        std::string joined;
        for (const auto& a : c.args) joined += a + ' ';
        EXPECT_EQ(line.action, c.action) << joined;
        EXPECT_NE(line.text.find(c.fragment), std::string::npos) << joined << "-> " << line.text;
    }
}

TEST(TesselProgram, HelpVersionAndWrongOptionsNeedNoDisplay) {
    // The X11 plugin with no display: creating the application would abort.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) env.remove(name);
    env.insert("QT_QPA_PLATFORM", "xcb");
    const struct {
        QStringList args;
        int exitCode;
        const char* out;
        const char* err;
    } cases[] = {
        {{"--help"}, 0, "Usage: tessel", ""},
        {{"--version"}, 0, "tessel 1.", ""},
        {{"--no-such-option"}, kUsageExit, "", "unknown option '--no-such-option'"},
    };
    for (const auto& c : cases) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QString::fromStdString(test::BinDir() + "/tessel"), c.args);
        ASSERT_TRUE(p.waitForFinished(60000)) << c.args.join(' ').toStdString();
        const QString out = p.readAllStandardOutput(), err = p.readAllStandardError();
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), c.exitCode) << c.args.join(' ').toStdString() << err.toStdString();
        EXPECT_TRUE(out.contains(c.out)) << out.toStdString();
        EXPECT_TRUE(err.contains(c.err)) << err.toStdString();
    }
}
