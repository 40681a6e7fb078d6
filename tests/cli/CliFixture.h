// The fixture of the tests that run the built tessel-cli: a private per-user
// folder and profile, a temporary folder, and a run that checks the exit status.
#pragma once

#include "tests/cli/CliRunner.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace tessel::test {

using Args = std::vector<std::string>;

inline bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class CliTest : public ::testing::Test {
protected:
    void SetUp() override { WriteTestProfile(m_home.IniPath()); }
    // The [Communications] lines of the test's private profile.
    void WriteProfile(const std::string& lines) { WriteTestProfile(m_home.IniPath(), lines); }
    std::string TempPath(const std::string& name) const {
        return m_tmp.filePath(QString::fromStdString(name)).toStdString();
    }

    // Runs and checks the exit status; the output is returned for more checks.
    CliResult Expect(int exit, const Args& args, const CliRun& run = {}) {
        CliResult r = RunCli(args, run);
        EXPECT_EQ(r.exit, exit) << "tessel-cli " << ::testing::PrintToString(args) << "\nstdout:\n"
                                << r.out << "\nstderr:\n"
                                << r.err;
        return r;
    }

    // The same with "--port PORT" in front.
    CliResult ExpectOn(const std::string& port, int exit, const Args& args) {
        Args a = {"--port", port};
        a.insert(a.end(), args.begin(), args.end());
        return Expect(exit, a);
    }

    TempDataHome m_home;
    QTemporaryDir m_tmp;
};

} // namespace tessel::test
