// The console echo of parameter traffic on the simulated camera with the
// built-in definition: "<" lines for values about to be written, ">" lines for
// values read, labels from the document, the data format's labels by tap
// mode, and no camera traffic of its own.
#include "tests/terminal/TerminalTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tessel::test {
namespace {

class ConsoleEcho : public ::testing::Test {
protected:
    ConsoleEcho() { sim.CollectTerminal(); }

    // The echo line of a set: the first line the link shows for it.
    std::string echoOfSetInt(const std::string& name, int64_t value) {
        sim.terminal.clear();
        sim.link->SetParamInt(name, value, true);
        return sim.terminal.empty() ? std::string() : sim.terminal.front();
    }
    // The echo line of a read: the last line the link shows for it.
    template <typename T, typename Get>
    std::string echoOfGet(const std::string& name, Get get) {
        sim.terminal.clear();
        T value{};
        EXPECT_EQ((sim.link.get()->*get)(name, value), 0) << name;
        return sim.terminal.empty() ? std::string() : sim.terminal.back();
    }
    std::string echoOfGetInt(const std::string& name) {
        return echoOfGet<int64_t>(name, &CCameraLink::GetParamInt);
    }

    SimLinkFixture sim;
};

TEST_F(ConsoleEcho, IntegersWithAndWithoutLabels) {
    struct Case {
        const char* param;
        int64_t value;
        const char* set;  // "<" line
        const char* read; // ">" line after reading it back
    };
    const Case cases[] = {
        {"TestMode", 5, "<stp 5 <Vertical Ramp>", ">stp Vertical Ramp"},
        {"TestMode", 0, "<stp 0 <Off>", ">stp Off"},
        {"DPC", 3, "<dpc 3 <Static+Dynamic>", ">dpc Static+Dynamic"},
        {"TapBalance", 6, "<stb 6", ">stb 6"}, // no value list: the number
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        EXPECT_EQ(echoOfSetInt(c.param, c.value), c.set);
        EXPECT_EQ(echoOfGetInt(c.param), c.read);
    }
}

TEST_F(ConsoleEcho, ValueWithoutLabelEchoesAnEmptyLabel) {
    // Test image 12 has no label (and the camera refuses it; the echo comes first).
    EXPECT_EQ(echoOfSetInt("TestMode", 12), "<stp 12 <>");
}

TEST_F(ConsoleEcho, DataFormatLabelsFollowTheTapMode) {
    struct Case {
        int64_t tapMode;
        int64_t format;
        const char* set;
        const char* read;
    };
    const Case cases[] = {
        {0, 0, "<sdf 0 <1X-1Y>", ">sdf 1X-1Y"},
        {1, 1, "<sdf 1 <2XE-1Y (Left/Right)>", ">sdf 2XE-1Y (Left/Right)"},
        {2, 1, "<sdf 1 <2X2E-1Y (Left/Right)>", ">sdf 2X2E-1Y (Left/Right)"},
        {2, 3, "<sdf 3 <2XE-2YE (Quadrants)>", ">sdf 2XE-2YE (Quadrants)"},
        {1, 3, "<sdf 3 <>", ">sdf "}, // no such format with two taps
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        sim.link->SetParamInt("TapMode", c.tapMode, true);
        EXPECT_EQ(echoOfSetInt("Format", c.format), c.set);
        EXPECT_EQ(echoOfGetInt("Format"), c.read);
    }
}

TEST_F(ConsoleEcho, SwitchesNumbersTextsAndThePing) {
    sim.terminal.clear();
    EXPECT_EQ(sim.link->SetParamBool("EnableBlackLvl", false, true), 0);
    ASSERT_FALSE(sim.terminal.empty());
    EXPECT_EQ(sim.terminal.front(), "<sbl off");
    EXPECT_EQ(echoOfGet<bool>("EnableBlackLvl", &CCameraLink::GetParamBool), ">sbl off");
    sim.terminal.clear();
    sim.link->SetParamBool("EnableBlackLvl", true, true);
    EXPECT_EQ(sim.terminal.front(), "<sbl on");

    EXPECT_EQ(echoOfGet<bool>("Ping", &CCameraLink::GetParamBool), ">ping");
    EXPECT_EQ(echoOfGet<std::string>("XXX", &CCameraLink::GetParamString), ">name1 TKA-");
    double t = 0;
    ASSERT_EQ(sim.link->GetParamFloat("TemperatureStatus", t), 0);
    char expected[64];
    std::snprintf(expected, sizeof expected, ">gts %.4f", t);
    EXPECT_EQ(sim.terminal.back(), expected);
}

TEST_F(ConsoleEcho, TheVideoAmplifierDomainIsNeverEchoed) {
    sim.terminal.clear();
    EXPECT_EQ(sim.link->SetParamInt("VidAmp_Domain", 1, true), 0);
    for (const std::string& line : sim.terminal) EXPECT_NE(line[0], '<') << line;
}

TEST_F(ConsoleEcho, NothingReachesTheTerminalWithTheTraceFlagClear) {
    sim.link->SetTraceFlag(false);
    sim.terminal.clear();
    sim.link->SetParamInt("TestMode", 2, true);
    int64_t v = 0;
    sim.link->GetParamInt("TestMode", v);
    for (const std::string& line : sim.terminal) EXPECT_NE(line.find("stp"), 0u) << line;
    EXPECT_TRUE(std::none_of(sim.terminal.begin(), sim.terminal.end(),
                             [](const std::string& l) { return l[0] == '<' || l[0] == '>'; }));
}

// The echo looks labels up in the document and the tap mode in the storage:
// with or without a terminal the camera sees the same transactions.
TEST(ConsoleEchoTraffic, TheEchoCostsNoTransaction) {
    auto run = [](bool withTerminal) {
        SimLinkFixture sim;
        if (withTerminal) sim.CollectTerminal();
        const uint64_t before = sim.link->TransactionCount();
        sim.link->SetParamInt("TapMode", 2, true);
        sim.link->SetParamInt("Format", 1, true);
        int64_t v = 0;
        sim.link->GetParamInt("Format", v);
        sim.link->SetParamInt("TestMode", 4, true);
        sim.link->GetParamInt("TestMode", v);
        bool b = false;
        sim.link->GetParamBool("Ping", b);
        sim.link->SetParamBool("EnableBlackLvl", false, true);
        if (withTerminal) {
            const auto echoes =
                std::count_if(sim.terminal.begin(), sim.terminal.end(),
                              [](const std::string& l) { return l[0] == '<' || l[0] == '>'; });
            EXPECT_GE(echoes, 6);
        }
        return sim.link->TransactionCount() - before;
    };
    const uint64_t without = run(false);
    EXPECT_EQ(without, 7u);
    EXPECT_EQ(run(true), without);
}

} // namespace
} // namespace tessel::test
