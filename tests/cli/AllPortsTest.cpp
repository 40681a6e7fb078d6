// --all run in-process, so that the cameras of the simulated serial library
// keep their registers from one run to the next as real cameras would: three
// library ports and two pseudo-terminal cameras configured at once and then
// proven, with one camera that refuses a write.
#include "cli/AllPorts.h"
#include "tests/cli/CliRunner.h"
#include "tests/support/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>
#include <map>

namespace tessel::test {
namespace {

struct PortResult {
    std::string result;
    std::string model;
    QJsonObject output;
};

class AllPortsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The library's bank starts with the configuration of the first load:
        // the colour camera on port 1 refuses writes to Depth (0x0100).
        ::setenv("CLSERSIM_CONFIG", "fault 1 = read-only=0x0100", 1);
        ::unsetenv("CLSERIALPATH");
        // Held open for the whole suite: the cameras live as long as the library.
        s_library = ::dlopen((BinDir() + "/libclsersim.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    static void TearDownTestSuite() {
        if (s_library) ::dlclose(s_library);
        ::unsetenv("CLSERSIM_CONFIG");
    }

    // Runs tessel-cli's --all with `args` (after --all --json --yes) and
    // gives the exit status and each port's row by its label.
    int RunAll(const std::vector<std::string>& args, std::map<std::string, PortResult>& ports) {
        std::vector<std::string> all = {"--all", "--json", "--yes"};
        all.insert(all.end(), args.begin(), args.end());
        const cli::Options options = cli::ParseArgs(all);
        ::testing::internal::CaptureStdout();
        const int exit = cli::RunAll(options);
        const std::string out = ::testing::internal::GetCapturedStdout();
        const QJsonObject json = QJsonDocument::fromJson(QByteArray::fromStdString(out)).object();
        EXPECT_EQ(json["exitStatus"].toInt(), exit) << out;
        ports.clear();
        for (const QJsonValue& v : json["ports"].toArray()) {
            const QJsonObject p = v.toObject();
            ports[p["label"].toString().toStdString()] = {p["result"].toString().toStdString(),
                                                          p["model"].toString().toStdString(),
                                                          p["output"].toObject()};
        }
        return exit;
    }

    static inline void* s_library = nullptr;
    TempDataHome m_home;
    QTemporaryDir m_tmp;
};

TEST_F(AllPortsTest, LoadThenVerifyOnEveryCameraOnlyTheRefusingPortFails) {
    ASSERT_NE(s_library, nullptr) << ::dlerror();
    const CamSim mono({"--baud", "115200"});
    const CamSim sdi({"--model", "sdi", "--baud", "57600"});
    // Quoted: the profile reader takes an unquoted ';' for the start of a comment.
    WriteTestProfile(m_home.IniPath(), "ExtraPorts=\"" + mono.Path() + ";" + sdi.Path() + "\"\n");
    const std::string rgs = m_tmp.filePath("line.rgs").toStdString();
    WriteFile(rgs, "57 6014 5c3e91d7\n57 6034 00000001\n57 0100 00000003\n57 012C 00000002\n"
                   "57 6034 00000000\n57 6014 00000000\n");
    const std::vector<std::string> labels = {"libclsersim.so:0", "libclsersim.so:1", "libclsersim.so:2",
                                             mono.Path(), sdi.Path()};
    const std::string refusing = "libclsersim.so:1";

    std::map<std::string, PortResult> ports;
    EXPECT_EQ(RunAll({"load-rgs", rgs}, ports), 1);
    ASSERT_EQ(ports.size(), labels.size());
    for (const std::string& label : labels) {
        SCOPED_TRACE(label);
        ASSERT_TRUE(ports.count(label));
        EXPECT_EQ(ports[label].result, label == refusing ? "failed" : "ok");
    }
    EXPECT_EQ(ports[refusing].model, "TKA-V2505C-3002");
    EXPECT_EQ(ports[sdi.Path()].model, "TKQ-S2100C-4003");

    EXPECT_EQ(RunAll({"verify", rgs}, ports), 1);
    for (const std::string& label : labels) {
        SCOPED_TRACE(label);
        const QJsonArray differences = ports[label].output["differences"].toArray();
        if (label != refusing) {
            EXPECT_EQ(ports[label].result, "ok");
            EXPECT_TRUE(differences.isEmpty());
            continue;
        }
        EXPECT_EQ(ports[label].result, "failed");
        ASSERT_EQ(differences.size(), 1);
        EXPECT_EQ(differences[0].toObject()["name"].toString(), "Depth");
        EXPECT_EQ(differences[0].toObject()["file"].toString(), "3 (14 bits)");
    }

    // With the refusal gone and the file loaded again, every port passes.
    using Control = int32_t (*)(const char*);
    auto control = reinterpret_cast<Control>(::dlsym(s_library, "clsersimControl"));
    ASSERT_NE(control, nullptr);
    ASSERT_EQ(control("fault 1 = none"), 0);
    EXPECT_EQ(RunAll({"load-rgs", rgs}, ports), 0);
    EXPECT_EQ(RunAll({"verify", rgs}, ports), 0);
    EXPECT_EQ(ports.size(), labels.size());
}

} // namespace
} // namespace tessel::test
