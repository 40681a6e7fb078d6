// libclsersim.so loaded with dlopen as the program loads a maker's serial
// library: its configuration file beside it, CLSERSIM_CONFIG, its run-time
// control entry, real-time read time-outs.
#include "link/ClSerial.h"
#include "sim/SimBank.h"
#include "sim/SimCamera.h"
#include "tests/sim/SimTestSupport.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace tessel;
using namespace tessel::sim;
using namespace tessel::sim::test;
namespace fs = std::filesystem;

namespace {

using Control = int32_t (*)(const char*);
using Peek = int32_t (*)(uint32_t, uint32_t, uint32_t*);

// A copy of the library under its own name in a folder of its own, with an
// optional configuration file beside it, loaded with dlopen.
class LibraryCopy {
public:
    // mkdtemp rewrites the pattern in place, so it must be a writable array. Each copy lives under
    // its own path and is loaded with RTLD_LOCAL, so two copies get separate banks. If dlopen
    // fails, every pointer stays null and Loaded() returns false.
    LibraryCopy(const std::string& name, const std::string& conf) {
        char pattern[] = "/tmp/clsersim-test-XXXXXX";
        m_dir = mkdtemp(pattern);
        m_path = m_dir / name;
        fs::copy_file(CLSERSIM_LIBRARY, m_path);
        // The configuration file is the library's full file name plus ".conf", for example
        // clser_two.so.conf.
        if (!conf.empty()) std::ofstream(m_path.string() + ".conf") << conf;
        m_handle = dlopen(m_path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!m_handle) return;
        auto sym = [this](const char* n) { return dlsym(m_handle, n); };
        api.init = reinterpret_cast<clSerialInit_t>(sym("clSerialInit"));
        api.read = reinterpret_cast<clSerialRead_t>(sym("clSerialRead"));
        api.write = reinterpret_cast<clSerialWrite_t>(sym("clSerialWrite"));
        api.close = reinterpret_cast<clSerialClose_t>(sym("clSerialClose"));
        api.getSupportedBaudRates =
            reinterpret_cast<clGetSupportedBaudRates_t>(sym("clGetSupportedBaudRates"));
        api.setBaudRate = reinterpret_cast<clSetBaudRate_t>(sym("clSetBaudRate"));
        api.getNumBytesAvail = reinterpret_cast<clGetNumBytesAvail_t>(sym("clGetNumBytesAvail"));
        api.flushPort = reinterpret_cast<clFlushPort_t>(sym("clFlushPort"));
        api.getNumSerialPorts = reinterpret_cast<clGetNumSerialPorts_t>(sym("clGetNumSerialPorts"));
        control = reinterpret_cast<Control>(sym("clsersimControl"));
        peek = reinterpret_cast<Peek>(sym("clsersimPeek"));
    }
    // The library is closed before its folder is removed. Removal errors are swallowed so that the
    // destructor cannot throw.
    ~LibraryCopy() {
        if (m_handle) dlclose(m_handle);
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    // Only init, getNumSerialPorts, control and peek are checked. The other API members may still
    // be null.
    bool Loaded() const { return m_handle && api.init && api.getNumSerialPorts && control && peek; }
    uint32_t Ports() {
        uint32_t n = 0;
        EXPECT_EQ(api.getNumSerialPorts(&n), cl::ERR_NO_ERR);
        return n;
    }
    // One command frame and its answer (the read's result code in `rc`).
    Bytes Transact(void* ref, Bytes frame, uint32_t answer, uint32_t timeoutMs, int32_t* rc = nullptr) {
        uint32_t n = static_cast<uint32_t>(frame.size());
        EXPECT_EQ(api.write(ref, reinterpret_cast<int8_t*>(frame.data()), &n, 100), cl::ERR_NO_ERR);
        Bytes out(answer);
        n = answer;
        int32_t r = api.read(ref, reinterpret_cast<int8_t*>(out.data()), &n, timeoutMs);
        if (rc) *rc = r;
        out.resize(n);
        return out;
    }

    ClSerialApi api;
    Control control = nullptr;
    Peek peek = nullptr;

private:
    fs::path m_dir;
    fs::path m_path;
    void* m_handle = nullptr;
};

class LibraryTest : public ::testing::Test {
protected:
    // CLSERSIM_CONFIG is cleared before and after each test, so a setting made by one test cannot
    // reach the next library load.
    void SetUp() override { unsetenv("CLSERSIM_CONFIG"); }
    void TearDown() override { unsetenv("CLSERSIM_CONFIG"); }
};

} // namespace

TEST_F(LibraryTest, DefaultBankWithoutConfiguration) {
    LibraryCopy lib("libclsersim.so", "");
    ASSERT_TRUE(lib.Loaded());
    // Without any configuration the bank has three ports.
    EXPECT_EQ(lib.Ports(), 3u);
    void* ref = nullptr;
    ASSERT_EQ(lib.api.init(2, &ref), cl::ERR_NO_ERR);
    uint32_t name = 0;
    // peek reads a camera register directly and returns 0 on success. It shows that port 2 holds a
    // "TKQ-" model without any wire traffic.
    ASSERT_EQ(lib.peek(2, 0x702C, &name), 0);
    EXPECT_EQ(UnpackText(name), "TKQ-");
    EXPECT_EQ(lib.Transact(ref, ReadFrame(reg::kPing), 5, 200), AckValue(kPingValue));
    lib.api.close(ref);
}

TEST_F(LibraryTest, ConfigurationFileBesideTheCopy) {
    // Port 1 is configured as the wide model and marked in use. With two ports, index 2 is out of
    // range.
    LibraryCopy two("clser_two.so", "ports = 2\nport 1 = wide\nin-use = 1\n");
    LibraryCopy plain("clser_plain.so", "");
    ASSERT_TRUE(two.Loaded());
    ASSERT_TRUE(plain.Loaded());
    EXPECT_EQ(two.Ports(), 2u);
    EXPECT_EQ(plain.Ports(), 3u) << "each copy has its own bank";
    // The test process's own bank keeps its three ports, untouched by either copy.
    EXPECT_EQ(SimBank::Process().PortCount(), 3u) << "and neither is the in-process bank";
    void* ref = nullptr;
    EXPECT_EQ(two.api.init(1, &ref), cl::ERR_PORT_IN_USE);
    EXPECT_EQ(two.api.init(2, &ref), cl::ERR_INVALID_INDEX);
    uint32_t lval = 0;
    two.peek(1, 0x60A4, &lval);
    EXPECT_EQ(lval >> 16, 8016u);
}

TEST_F(LibraryTest, EnvironmentComesAfterTheFile) {
    // A value containing '=' is read as inline settings separated by ';'. It overrides the file
    // beside the copy, giving 5 ports instead of 2, with port 4 in use.
    setenv("CLSERSIM_CONFIG", "ports = 5; in-use = 4", 1);
    LibraryCopy text("clser_env.so", "ports = 2\n");
    ASSERT_TRUE(text.Loaded());
    EXPECT_EQ(text.Ports(), 5u);
    void* ref = nullptr;
    EXPECT_EQ(text.api.init(4, &ref), cl::ERR_PORT_IN_USE);

    char pattern[] = "/tmp/clsersim-conf-XXXXXX";
    fs::path dir = mkdtemp(pattern);
    std::ofstream(dir / "bank.conf") << "ports = 1\n";
    setenv("CLSERSIM_CONFIG", (dir / "bank.conf").c_str(), 1);
    LibraryCopy file("clser_envfile.so", "");
    ASSERT_TRUE(file.Loaded());
    EXPECT_EQ(file.Ports(), 1u) << "a value without '=' names a file";
    fs::remove_all(dir);
}

TEST_F(LibraryTest, ReadTimeOutAndRunTimeControl) {
    LibraryCopy lib("clser_control.so", "");
    ASSERT_TRUE(lib.Loaded());
    void* ref = nullptr;
    ASSERT_EQ(lib.api.init(0, &ref), cl::ERR_NO_ERR);

    int32_t rc = 0;
    const auto start = std::chrono::steady_clock::now();
    // The empty frame writes nothing, so the one-byte read must wait its full 30 ms before
    // returning ERR_TIMEOUT.
    EXPECT_TRUE(lib.Transact(ref, {}, 1, 30, &rc).empty());
    EXPECT_EQ(rc, cl::ERR_TIMEOUT);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));

    // control returns 0 for a command it accepts and -1 for an unknown fault name or a null text.
    EXPECT_EQ(lib.control("fault 0 = silent"), 0);
    EXPECT_TRUE(lib.Transact(ref, ReadFrame(reg::kPing), 5, 30, &rc).empty());
    EXPECT_EQ(rc, cl::ERR_TIMEOUT);
    EXPECT_EQ(lib.control("fault 0 = none"), 0);
    EXPECT_EQ(lib.Transact(ref, ReadFrame(reg::kPing), 5, 200, &rc), AckValue(kPingValue));
    EXPECT_EQ(rc, cl::ERR_NO_ERR);
    EXPECT_EQ(lib.control("fault 0 = melt"), -1);
    EXPECT_EQ(lib.control(nullptr), -1);
    lib.api.close(ref);
}

TEST_F(LibraryTest, WireTimeIsAtLeastTheBytesOnTheLine) {
    // With wire-time on, each transfer takes at least as long as its bytes would take on the line.
    LibraryCopy lib("clser_wire.so", "wire-time = on\n");
    ASSERT_TRUE(lib.Loaded());
    void* ref = nullptr;
    ASSERT_EQ(lib.api.init(0, &ref), cl::ERR_NO_ERR);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(lib.Transact(ref, ReadFrame(reg::kPing), 5, 200), AckValue(kPingValue));
    // 3 bytes out and 5 back at 9600 baud.
    EXPECT_GE(std::chrono::steady_clock::now() - start, SimPort::WireTime(8, 9600));
    lib.api.close(ref);
}
