// The flash transfer end to end on the simulated camera: every upload is
// checked by reading the camera's flash afterwards, every failure by the
// journal, the state the transfer ends in and what the flash still holds.
#include "transfer/FlashTransfer.h"
#include "transfer/PixelMapReader.h"

#include "tests/transfer/TransferSim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tessel::test {
namespace {

using Outcome = CFlashTransfer::Outcome;
using TimerKind = CFlashTransfer::TimerKind;
using Lines = std::vector<std::string>;

constexpr const char* kTableNote = "Note: After uploading DPC/HPC/FFC/LUT files";
constexpr const char* kRegisterNote = "Note: After uploading RGS file";

std::string Table(const char* header, size_t count, uint32_t (*value)(size_t)) {
    std::string s = std::string(header) + "\r\n";
    for (size_t i = 0; i < count; ++i) s += std::to_string(i) + "," + std::to_string(value(i)) + "\r\n";
    return s;
}
uint32_t LutValue(size_t i) {
    return static_cast<uint32_t>(i * 3 + 1);
}
uint32_t FfcX(size_t i) {
    return static_cast<uint32_t>(0x1000 + i);
}
uint32_t FfcY(size_t i) {
    return static_cast<uint32_t>(0x2000 + i);
}

bool Contains(const Lines& lines, const std::string& fragment) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(fragment) != std::string::npos; });
}

class Transfer : public ::testing::Test {
protected:
    void Open(const std::string& model = "mono", const std::string& config = {}) {
        engine.reset();
        sim.reset(); // its bank reset must come before the new camera's set-up
        sim = std::make_unique<TransferSim>(model, config);
        engine = std::make_unique<CFlashTransfer>(sim->Link(), sim->Op(), sim->Hooks());
    }
    int Load(int code, const std::string& name, const std::string& content) {
        return engine->Load(code, sim->WriteFile(name, content), CameraFactsOf(sim->Link()));
    }
    // Steps until no timer runs (at most `limit` steps); records each timer
    // change as kind and period.
    void Run(size_t limit = 20000) {
        for (size_t i = 0; i < limit && engine->IsBusy(); ++i) {
            Note();
            engine->Step();
        }
        ASSERT_FALSE(engine->IsBusy()) << "still running after " << limit << " steps";
    }
    void Steps(size_t n) {
        for (size_t i = 0; i < n; ++i) {
            Note();
            engine->Step();
        }
    }
    void Note() {
        const std::pair<TimerKind, int> t{engine->Timer(), engine->TimerPeriodMs()};
        if (timers.empty() || timers.back() != t) timers.push_back(t);
    }
    const Lines& Journal() const { return engine->Journal(); }

    std::unique_ptr<TransferSim> sim;
    std::unique_ptr<CFlashTransfer> engine;
    std::vector<std::pair<TimerKind, int>> timers;
};

TEST_F(Transfer, Lut1ErasesSector3OnceAndWrites64Pages) {
    Open();
    sim->FillParamFlash(0x30000, 0x50000); // sectors 3 and 4 hold old data
    ASSERT_EQ(Load(kTypeLut1, "gamma.lut", Table(":Table", 4096, LutValue)), 0);
    EXPECT_EQ(engine->Timer(), TimerKind::Transfer);
    EXPECT_EQ(engine->TimerPeriodMs(), 30);
    Steps(1); // the erase, and the first page
    EXPECT_EQ(engine->GetProgress().maximum, 4096);
    EXPECT_EQ(engine->PageCount(), 64u);
    Run();

    EXPECT_EQ(engine->GetOutcome(), Outcome::Completed);
    EXPECT_EQ(Journal(), (Lines{"Erase sectors before programming", "Sector# 0x03 erased",
                                "Page <64> from <64> written ", "Done!"}));
    EXPECT_EQ(engine->ProgressText(), "16.00KB/16.00KB");
    for (uint32_t i = 0; i < 4096; ++i) ASSERT_EQ(sim->ParamWord(0x30000 + 4 * i), LutValue(i)) << i;
    // The rest of sector 3 was erased; sector 4 was not touched.
    for (uint32_t a = 0x34000; a < 0x40000; a += 4)
        ASSERT_EQ(sim->ParamWord(a), 0xFFFFFFFFu) << std::hex << a;
    for (uint32_t a = 0x40000; a < 0x50000; a += 4)
        ASSERT_EQ(sim->ParamWord(a), TransferSim::PatternWord(a)) << std::hex << a;
    EXPECT_EQ(sim->Register(flash::kSupervisorMode), 0u);
    EXPECT_EQ(sim->Op().Count(kTableNote), 1u);
}

// What the converter left out opens the journal of the transfer.
TEST_F(Transfer, ConverterNotesOpenTheJournal) {
    Open();
    std::string map = ":Table\r\n0,10\r\n";
    for (int row = 0; row < 130; ++row) map += "1," + std::to_string(row) + "\r\n";
    ASSERT_EQ(Load(kTypeDpm, "long.dpm", map), 0);
    ASSERT_GE(Journal().size(), 4u);
    EXPECT_TRUE(Journal()[0].find("line 2 <0,10> is outside columns") != std::string::npos) << Journal()[0];
    EXPECT_TRUE(Journal()[1].find("2 pixels do not fit the defect pixel area") != std::string::npos)
        << Journal()[1];
    EXPECT_EQ(Journal()[2], "2 entries beyond the end of their area are not written");
    EXPECT_EQ(Journal()[3], "1 line of the file is skipped");
    Run();
    EXPECT_EQ(engine->GetOutcome(), Outcome::Completed);
    EXPECT_EQ(Journal()[2], "2 entries beyond the end of their area are not written");
}

// A defect map replaces the defect area only: the rest of sector 5 is read
// back first (from 0x50200), the sector erased and all 178 pages written. A
// camera without flat-field tables has them written as zeros.
TEST_F(Transfer, DpmReadsTheSectorBackAndRewritesIt) {
    struct Case {
        const char* model;
        bool ffcKept;
    };
    for (const Case c : {Case{"mono", true}, Case{"sdi", false}}) {
        SCOPED_TRACE(c.model);
        timers.clear();
        Open(c.model);
        sim->FillParamFlash(0x50000, 0x60000);
        ASSERT_EQ(Load(kTypeDpm, "cam.dpm", ":Table\r\n5,10\r\n6,10\r\n7,20\r\n"), 0);
        Steps(1);
        ASSERT_EQ(engine->ReadBackAddress(), 0x50300u)
            << engine->JournalText(); // the defect area was skipped
        EXPECT_EQ(sim->Wait().texts.front(), "Prepare Data from page#2");
        Run();

        EXPECT_EQ(engine->GetOutcome(), Outcome::Completed);
        EXPECT_EQ(timers, (std::vector<std::pair<TimerKind, int>>{{TimerKind::ReadBack, 30},
                                                                  {TimerKind::Transfer, 50}}));
        EXPECT_EQ(engine->PageCount(), 178u);
        EXPECT_EQ(Journal(), (Lines{"Erase sectors before programming", "Sector# 0x05 erased",
                                    "Page <178> from <178> written ", "Done!"}));
        EXPECT_EQ(sim->ParamWord(0x50000), 0xC005000Au);
        EXPECT_EQ(sim->ParamWord(0x50004), 0x40070014u);
        for (uint32_t a = 0x50008; a < 0x50200; a += 4) ASSERT_EQ(sim->ParamWord(a), 0u) << std::hex << a;
        for (uint32_t a = 0x50200; a < 0x5B200; a += 4) {
            const bool ffc = a >= 0x51200 && a < 0x59200;
            const uint32_t expected = ffc && !c.ffcKept ? 0u : TransferSim::PatternWord(a);
            ASSERT_EQ(sim->ParamWord(a), expected) << std::hex << a;
        }
        for (uint32_t a = 0x5B200; a < 0x60000; a += 4)
            ASSERT_EQ(sim->ParamWord(a), 0xFFFFFFFFu) << std::hex << a;
        EXPECT_EQ(sim->Register(flash::kSupervisorMode), 0u);
        EXPECT_EQ(sim->Wait().starts, 1); // one indicator for the whole read-back
        EXPECT_EQ(sim->Wait().depth, 0);
    }
}

TEST_F(Transfer, FfcWithAndWithoutTheSecondTable) {
    for (const bool second : {true, false}) {
        SCOPED_TRACE(second ? "with :FFC_Y" : "without :FFC_Y");
        Open();
        sim->FillParamFlash(0x50000, 0x60000);
        std::string file = Table(":FFC_X", 4096, FfcX);
        if (second) file += Table(":FFC_Y", 4096, FfcY);
        ASSERT_EQ(Load(kTypeFfc, "flat.ffc", file), 0);
        Run();
        ASSERT_EQ(engine->GetOutcome(), Outcome::Completed);
        for (uint32_t i = 0; i < 4096; ++i) {
            ASSERT_EQ(sim->ParamWord(0x51200 + 4 * i), FfcX(i)) << i;
            ASSERT_EQ(sim->ParamWord(0x55200 + 4 * i), second ? FfcY(i) : 0u) << i;
        }
        // Defect, hot pixel and STB areas were read back and kept.
        for (uint32_t a : {0x50000u, 0x501FCu, 0x50200u, 0x511FCu, 0x59200u, 0x5B1FCu})
            EXPECT_EQ(sim->ParamWord(a), TransferSim::PatternWord(a)) << std::hex << a;
        EXPECT_EQ(sim->Op().Count(kTableNote), 1u);
    }
}

// The page bytes of a firmware file as the configuration flash must hold
// them: byte j of word k is file byte 4k + 3 - j, bit-reversed.
uint8_t Reverse(uint8_t b) {
    uint8_t r = 0;
    for (int i = 0; i < 8; ++i) r = static_cast<uint8_t>(r << 1 | ((b >> i) & 1));
    return r;
}

TEST_F(Transfer, FirmwareWritesSixteenSectorsAndResetsTheFpga) {
    Open();
    std::vector<uint8_t>& config = sim->Camera().ConfigFlash().Bytes();
    std::fill(config.begin(), config.end(), uint8_t{0x00}); // an old image everywhere
    std::string rpd(1 << 20, '\0');
    uint32_t x = 12345;
    for (char& ch : rpd) {
        x = x * 1103515245u + 12345u;
        ch = static_cast<char>(x >> 16);
    }
    const uint32_t before = sim->Register(flash::kFwMajorVer);
    ASSERT_EQ(Load(kTypeFirmware, "TKA-V0707M_app.rpd", rpd), 0);
    Steps(1);
    EXPECT_EQ(engine->GetProgress().maximum, 16); // one step per sector
    Run();

    ASSERT_EQ(engine->GetOutcome(), Outcome::Completed);
    EXPECT_EQ(engine->PageCount(), 4096u);
    for (size_t i = 0; i < config.size(); ++i) {
        const size_t k = i / 4, j = i % 4;
        ASSERT_EQ(config[i], Reverse(static_cast<uint8_t>(rpd[4 * k + 3 - j]))) << i;
    }
    const uint32_t after = sim->Register(flash::kFwMajorVer);
    EXPECT_NE(after, before);
    EXPECT_EQ(engine->FirmwareVersion(), after);
    char version[64];
    std::snprintf(version, sizeof version, "Current version of FW: %02X.%02X.%02X.A", (after >> 16) & 0xFF,
                  (after >> 8) & 0xFF, after & 0xFF);
    EXPECT_EQ(Journal(), (Lines{"Erase sectors before programming", "Sector# 0x1F erased",
                                "Page <4096> from <4096> written ", "Done!", "Reset FPGA", version}));
    EXPECT_EQ(sim->Wait().texts, Lines{"Reset FPGA. Please Wait"});
    EXPECT_EQ(sim->Register(flash::kSupervisorMode), 0u);
    EXPECT_EQ(sim->Op().Count("Note:"), 0u);
}

// Every page is written, but the camera does not confirm the end: the
// transfer is not completed, and no note asks for a reset.
TEST_F(Transfer, EndThatTheCameraDoesNotConfirmIsNoSuccess) {
    struct Case {
        const char* name;
        int code;
        const char* file;
        std::function<void(TransferSim&)> fault; // applied after the last page
        Lines tail;
    };
    const std::string rpd(4096, '\x5A');
    const Case cases[] = {
        {"firmware: no answer after the FPGA reset",
         kTypeFirmware,
         "TKA-V0707M_app.rpd",
         [](TransferSim& s) { s.Camera().Options().reloadTime = std::chrono::minutes(10); },
         {"Done!", "Reset FPGA",
          "The camera did not answer after the FPGA reset: its firmware version is unknown."}},
        {"firmware: the end refused",
         kTypeFirmware,
         "TKA-V0707M_app.rpd",
         [](TransferSim& s) { ASSERT_FALSE(s.Bank().Apply("fault 0 = refuse=7").has_value()); },
         {"Done!", "Leaving supervisor mode failed with errorCode <15>. Lost connection."}},
        {"table: camera lost at the end",
         kTypeLut1,
         "gamma.lut",
         [](TransferSim& s) { ASSERT_FALSE(s.Bank().Apply("fault 0 = disconnect=0").has_value()); },
         {"Done!", "Leaving supervisor mode failed with errorCode <-"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open();
        ASSERT_EQ(Load(c.code, c.file, c.code == kTypeFirmware ? rpd : Table(":Table", 4096, LutValue)), 0);
        while (engine->IsBusy() && static_cast<size_t>(engine->CurIndex()) < engine->UploadLength())
            engine->Step();
        ASSERT_TRUE(engine->IsBusy());
        c.fault(*sim);
        Run();
        EXPECT_EQ(engine->GetOutcome(), Outcome::Stopped) << engine->JournalText();
        ASSERT_GE(Journal().size(), c.tail.size());
        const Lines tail(Journal().end() - static_cast<long>(c.tail.size()), Journal().end());
        for (size_t i = 0; i < c.tail.size(); ++i) EXPECT_TRUE(tail[i].starts_with(c.tail[i])) << tail[i];
        EXPECT_EQ(sim->Op().Count("Note:"), 0u);
    }
}

// The firmware of another camera kind has no flash to go to: it stops at once.
TEST_F(Transfer, FirmwareWithoutTargetStopsAtOnce) {
    Open();
    UploadImage image;
    image.code = kTypeFirmwareOther;
    image.words.assign(kFirmwareWords, 0);
    image.uploadWords = 64;
    engine->Start(image);
    Run();
    EXPECT_EQ(engine->GetOutcome(), Outcome::Stopped);
    EXPECT_EQ(Journal(), Lines{"Operation aborted."});
    const std::vector<uint8_t>& config = sim->Camera().ConfigFlash().Bytes();
    EXPECT_TRUE(std::all_of(config.begin(), config.end(), [](uint8_t b) { return b == 0xFF; }));
}

TEST_F(Transfer, ZeroThenEraseDpmFfc) {
    Open();
    sim->FillParamFlash(0x50000, 0x60000);
    engine->StartZero();
    EXPECT_EQ(engine->TimerPeriodMs(), 30);
    Run();
    ASSERT_EQ(engine->GetOutcome(), Outcome::Completed);
    EXPECT_EQ(Journal(), (Lines{"Erase sectors before programming", "Sector# 0x05 erased",
                                "Page <178> from <178> written ", "Done!"}));
    for (uint32_t a = 0x50000; a < 0x5B200; a += 4) ASSERT_EQ(sim->ParamWord(a), 0u) << std::hex << a;
    for (uint32_t a = 0x5B200; a < 0x60000; a += 4)
        ASSERT_EQ(sim->ParamWord(a), 0xFFFFFFFFu) << std::hex << a;

    // Erasing after a completed upload erases and writes nothing.
    engine->StartErase();
    EXPECT_EQ(engine->TimerPeriodMs(), 50);
    Run();
    ASSERT_EQ(engine->GetOutcome(), Outcome::Completed);
    EXPECT_EQ(Journal(), (Lines{"Erase sectors before programming", "Sector# 0x05 erased", "Done!"}));
    for (uint32_t a = 0x50000; a < 0x60000; a += 4)
        ASSERT_EQ(sim->ParamWord(a), 0xFFFFFFFFu) << std::hex << a;
    EXPECT_EQ(sim->Op().Count("Note:"), 0u);
}

// A page refused (checksum) or failing to program twice: two failure lines,
// then the success line that later pages replace; the flash is right.
TEST_F(Transfer, PageFailingTwiceThenSucceeding) {
    struct Case {
        const char* fault;
        const char* line;
    };
    for (const Case c :
         {Case{"refuse-pages=2", "Page <1> from <64> written with errorCode <15> <0x0000000f>"},
          Case{"flash-error=2", "Page <1> from <64> written with errorCode <2> <0x00000002>"}}) {
        SCOPED_TRACE(c.fault);
        Open();
        ASSERT_EQ(Load(kTypeLut1, "gamma.lut", Table(":Table", 4096, LutValue)), 0);
        Steps(1); // the erase and page 0
        ASSERT_FALSE(sim->Bank().Apply(std::string("fault 0 = ") + c.fault).has_value());
        Run();
        ASSERT_EQ(engine->GetOutcome(), Outcome::Completed) << engine->JournalText();
        EXPECT_EQ(Journal(), (Lines{"Erase sectors before programming", "Sector# 0x03 erased",
                                    "Page <1> from <64> written ", c.line, c.line,
                                    "Page <64> from <64> written ", "Done!"}));
        for (uint32_t i = 0; i < 4096; ++i) ASSERT_EQ(sim->ParamWord(0x30000 + 4 * i), LutValue(i)) << i;
    }
}

// A program command the camera acknowledges and forgets (as one whose
// address byte was changed on the line) leaves the page erased, and the flash
// status cannot tell: the page's read-back does, and the page is written again.
TEST_F(Transfer, PageThatDoesNotReadBackIsWrittenAgain) {
    struct Case {
        const char* name;
        int lostWrites; // of the flash control register; 0: all of them
        Outcome outcome;
    };
    for (const Case c : {Case{"once", 1, Outcome::Completed}, Case{"always", 0, Outcome::Stopped}}) {
        SCOPED_TRACE(c.name);
        Open();
        ASSERT_EQ(Load(kTypeLut1, "gamma.lut", Table(":Table", 4096, LutValue)), 0);
        Steps(1); // the erase and page 0
        sim->Faults().loseWriteAddress = flash::kParamFlashControl;
        sim->Faults().loseWrites = c.lostWrites;
        Run();
        ASSERT_EQ(engine->GetOutcome(), c.outcome) << engine->JournalText();
        EXPECT_TRUE(Contains(Journal(), "Page <1> does not read back as it was programmed"));
        if (c.outcome == Outcome::Completed) {
            EXPECT_EQ(Journal(), (Lines{"Erase sectors before programming", "Sector# 0x03 erased",
                                        "Page <1> from <64> written ",
                                        "Page <1> from <64> written with errorCode <65537> <0x00010001>",
                                        "Page <1> does not read back as it was programmed",
                                        "Page <64> from <64> written ", "Done!"}));
            for (uint32_t i = 0; i < 4096; ++i) ASSERT_EQ(sim->ParamWord(0x30000 + 4 * i), LutValue(i)) << i;
        } else {
            EXPECT_EQ(Journal().back(), "Operation aborted.");
            EXPECT_EQ(sim->Op().Count("Note:"), 0u);
        }
    }
}

// Three failures of a page stop the transfer: supervisor mode is left, the
// journal says so, and nothing more is sent.
TEST_F(Transfer, ThirdPageFailureStops) {
    Open();
    ASSERT_EQ(Load(kTypeLut1, "gamma.lut", Table(":Table", 4096, LutValue)), 0);
    Steps(1);
    sim->Bank().Apply("fault 0 = refuse-pages=3");
    Run();
    EXPECT_EQ(engine->GetOutcome(), Outcome::Stopped);
    EXPECT_FALSE(engine->IsLoading());
    const std::string fail = "Page <1> from <64> written with errorCode <15> <0x0000000f>";
    EXPECT_EQ(Journal(), (Lines{"Erase sectors before programming", "Sector# 0x03 erased",
                                "Page <1> from <64> written ", fail, fail, fail, "Operation aborted."}));
    EXPECT_EQ(sim->Register(flash::kSupervisorMode), 0u);
    EXPECT_EQ(sim->Op().Count("Note:"), 0u);
    const uint64_t sent = sim->Link().TransactionCount();
    engine->Step();
    EXPECT_EQ(sim->Link().TransactionCount(), sent);
}

TEST_F(Transfer, CameraLostMidTransfer) {
    Open();
    ASSERT_EQ(Load(kTypeLut1, "gamma.lut", Table(":Table", 4096, LutValue)), 0);
    Steps(3);
    sim->Bank().Apply("fault 0 = disconnect=500"); // during page 4
    Run();
    EXPECT_EQ(engine->GetOutcome(), Outcome::Stopped);
    EXPECT_FALSE(engine->IsLoading());
    const Lines& j = Journal();
    ASSERT_GE(j.size(), 4u);
    EXPECT_EQ(j.back(), "Lost connection. Operation aborted.");
    for (size_t i = j.size() - 4; i < j.size() - 1; ++i)
        EXPECT_TRUE(j[i].starts_with("Page <4> from <64> written with errorCode <-")) << j[i];
    EXPECT_EQ(sim->Op().Count("Note:"), 0u);
}

TEST_F(Transfer, FlashThatStaysBusyStopsTheTransfer) {
    enum class Busy { Before, Erase, Page };
    struct Case {
        Busy busy;
        const char* line;
    };
    for (const Case c : {Case{Busy::Before, "The flash stays busy longer than 20 s"},
                         Case{Busy::Erase, "Sector# 0x03: the flash stays busy longer than 20 s"},
                         Case{Busy::Page, "Page <0>: the flash stays busy longer than 1000 ms"}}) {
        SCOPED_TRACE(c.line);
        Open();
        if (c.busy == Busy::Before) sim->Faults().flashBusy = true; // busy from the start, and for good
        if (c.busy == Busy::Erase) sim->Camera().Options().flash.erasePolls = 1 << 30;
        if (c.busy == Busy::Page) sim->Camera().Options().flash.programPolls = 1 << 30;
        ASSERT_EQ(Load(kTypeLut1, "gamma.lut", Table(":Table", 4096, LutValue)), 0);
        Run();
        EXPECT_EQ(engine->GetOutcome(), Outcome::Stopped);
        EXPECT_TRUE(Contains(Journal(), c.line)) << engine->JournalText();
        EXPECT_EQ(Journal().back(), "Operation aborted.");
        EXPECT_EQ(sim->Register(flash::kSupervisorMode), 0u);
    }
}

// A flash that an earlier, interrupted program left busy (and with its error
// bit set) is waited for: the upload and the map read go through.
TEST_F(Transfer, FlashLeftBusyByAnInterruptedOperationIsWaitedFor) {
    const auto leaveBusy = [this] {
        sim->Camera().ParamFlash().Command(flash::Control(flash::kProgram, 0x50000), sim::SimTime(0),
                                           {.programPolls = 5}, false);
        ASSERT_TRUE(sim->Camera().ParamFlash().Busy(sim::SimTime(0)));
    };
    Open();
    leaveBusy();
    ASSERT_EQ(Load(kTypeDpm, "a.dpm", ":Table\r\n3,4\r\n"), 0);
    Run();
    EXPECT_EQ(engine->GetOutcome(), Outcome::Completed) << engine->JournalText();
    leaveBusy();
    const PixelMapRead read = ReadPixelMap(sim->Link(), PixelMapKind::Dead, sim->Hooks());
    ASSERT_TRUE(read.Ok()) << read.result;
    EXPECT_EQ(read.pixels, (std::vector<PixelRow>{{3, 4}}));
}

TEST_F(Transfer, SectorEraseFailures) {
    struct Case {
        int failures;
        Outcome outcome;
        Lines journalHead;
    };
    const Case cases[] = {
        {1, Outcome::Completed, {"Erase sectors before programming", "Sector# 0x03 erased"}},
        {3, Outcome::Completed, {"Erase sectors before programming", "Sector# 0x03 erased"}},
        {4,
         Outcome::Stopped,
         {"Erase sectors before programming", "Error in Sector Erase", "Operation aborted."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failures);
        Open();
        sim->FillParamFlash(0x30000, 0x40000);
        sim->Bank().Apply("fault 0 = flash-error=" + std::to_string(c.failures));
        ASSERT_EQ(Load(kTypeLut1, "gamma.lut", Table(":Table", 4096, LutValue)), 0);
        Run();
        EXPECT_EQ(engine->GetOutcome(), c.outcome);
        ASSERT_GE(Journal().size(), c.journalHead.size());
        EXPECT_EQ(Lines(Journal().begin(), Journal().begin() + static_cast<long>(c.journalHead.size())),
                  c.journalHead);
        if (c.outcome == Outcome::Stopped)
            EXPECT_EQ(sim->ParamWord(0x30000), TransferSim::PatternWord(0x30000)); // never erased
        else
            EXPECT_EQ(sim->ParamWord(0x30000), LutValue(0));
    }
}

// A message box runs an event loop in which the window's timer fires: the
// operator here steps the transfer while it is asked, as such a tick would.
class TickingOperator : public ScriptedOperator {
public:
    void Inform(const std::string& text, const std::string& title, Icon icon) override {
        ScriptedOperator::Inform(text, title, icon);
        if (engine)
            for (int i = 0; i < 3; ++i) engine->Step();
    }
    CFlashTransfer* engine = nullptr;
};

TEST_F(Transfer, SupervisorModeRefusedAtTheErase) {
    Open();
    TickingOperator op;
    CFlashTransfer transfer(sim->Link(), op, sim->Hooks());
    op.engine = &transfer;
    ASSERT_EQ(transfer.Load(kTypeLut1, sim->WriteFile("gamma.lut", Table(":Table", 4096, LutValue)),
                            CameraFactsOf(sim->Link())),
              0);
    sim->Bank().Apply("fault 0 = refuse=7");
    const uint64_t before = sim->Link().TransactionCount();
    transfer.Step();
    EXPECT_FALSE(transfer.IsBusy());
    EXPECT_EQ(transfer.GetOutcome(), Outcome::Stopped);
    EXPECT_EQ(op.Count("Error on SetSuperVisorMode"), 1u);
    EXPECT_EQ(sim->Link().TransactionCount(), before + 1); // one try, no second erase start
    EXPECT_FALSE(transfer.IsLoading());
}

// A read-back that fails ends before anything is erased: the sector keeps
// what it held.
TEST_F(Transfer, ReadBackFailureLeavesTheSectorAlone) {
    struct Case {
        const char* fault;
        const char* line;
    };
    for (const Case c :
         {Case{"disconnect=100", "Lost connection. Operation aborted."},
          Case{"refuse=8", "Read back of 0x50300 refused by the camera: errorCode <15>. Operation "
                           "aborted."}}) {
        SCOPED_TRACE(c.fault);
        Open();
        sim->FillParamFlash(0x50000, 0x60000);
        ASSERT_EQ(Load(kTypeDpm, "cam.dpm", ":Table\r\n5,10\r\n"), 0);
        Steps(1);
        sim->Bank().Apply(std::string("fault 0 = ") + c.fault);
        Run();
        EXPECT_EQ(engine->GetOutcome(), Outcome::Stopped);
        EXPECT_FALSE(engine->IsLoading());
        EXPECT_EQ(Journal(), Lines{c.line});
        EXPECT_EQ(sim->Wait().depth, 0);
        sim->Bank().Apply("fault 0 = none");
        for (uint32_t a = 0x50000; a < 0x60000; a += 4)
            ASSERT_EQ(sim->ParamWord(a), TransferSim::PatternWord(a)) << std::hex << a;
    }
}

// Line noise during the read-back: every answer byte is counted from the
// fault on, and each word read is 6 bytes (the acknowledge of the control
// write, then acknowledge and 4 data bytes), so a corruption period of 6k + 3
// only ever hits data bytes: the reads are acknowledged, the words are wrong.
// A word changed once is read again; a page that never reads the same twice
// ends the upload before the sector is erased.
TEST_F(Transfer, ReadBackThroughLineNoise) {
    struct Case {
        const char* fault;
        Outcome outcome;
    };
    // 1155 bytes: far fewer corrupted reads than words. 15 bytes: a word read
    // is 6 answer bytes, so one read in two or three is corrupted, and soon a
    // word (at 0x50304) gets no two reads in a row that agree.
    for (const Case c : {Case{"corrupt=1155", Outcome::Completed}, Case{"corrupt=15", Outcome::Stopped}}) {
        SCOPED_TRACE(c.fault);
        Open();
        sim->FillParamFlash(0x50000, 0x60000);
        ASSERT_EQ(Load(kTypeDpm, "cam.dpm", ":Table\r\n5,10\r\n"), 0);
        Steps(1); // supervisor mode and the first page: the next step starts a page
        ASSERT_FALSE(sim->Bank().Apply(std::string("fault 0 = ") + c.fault).has_value());
        while (engine->Timer() == TimerKind::ReadBack) engine->Step();
        sim->Bank().Apply("fault 0 = none"); // the erase and the pages on a clean line
        Run();
        EXPECT_EQ(engine->GetOutcome(), c.outcome) << engine->JournalText();
        if (c.outcome == Outcome::Stopped) {
            EXPECT_EQ(Journal(), Lines{"Read back of 0x50304 gave other data at each of 4 reads (a noisy "
                                       "line?). Operation aborted."});
            EXPECT_EQ(sim->ParamWord(0x50000), TransferSim::PatternWord(0x50000)); // never erased
        } else {
            EXPECT_EQ(sim->ParamWord(0x50000), 0x4005000Au);
        }
        for (uint32_t a = 0x50200; a < 0x5B200; a += 4)
            ASSERT_EQ(sim->ParamWord(a), TransferSim::PatternWord(a)) << std::hex << a;
        EXPECT_EQ(sim->Register(flash::kSupervisorMode), 0u);
    }
}

// Cancel stops at once in every phase: supervisor mode left, no "Done!", no
// FPGA reset, no note, and no more traffic.
TEST_F(Transfer, CancelInEveryPhase) {
    struct Case {
        const char* name;
        int code;
        const char* file;
        size_t steps;
    };
    const Case cases[] = {
        {"read-back", kTypeDpm, "cam.dpm", 3},
        {"erase", kTypeFirmware, "TKA-V0707M_app.rpd", 2},
        {"pages", kTypeLut1, "gamma.lut", 4},
        {"register list", kTypeRegisterList, "TKA-V0707M.rgs", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open();
        const uint32_t version = sim->Register(flash::kFwMajorVer);
        std::string content = c.code == kTypeDpm        ? ":Table\r\n5,10\r\n"
                              : c.code == kTypeFirmware ? std::string(4096, '\x5A')
                              : c.code == kTypeLut1     ? Table(":Table", 4096, LutValue)
                                                        : "57 6014 5C3E91D7\r\n52 6004\r\n52 6004\r\n";
        ASSERT_EQ(Load(c.code, c.file, content), 0);
        Steps(c.steps);
        ASSERT_TRUE(engine->IsBusy());
        engine->Cancel();
        EXPECT_EQ(engine->GetOutcome(), Outcome::Cancelled);
        EXPECT_FALSE(engine->IsBusy());
        EXPECT_FALSE(engine->IsLoading());
        EXPECT_EQ(engine->CurIndex(), -1);
        EXPECT_EQ(sim->Wait().depth, 0);
        EXPECT_EQ(Journal().back(), "Operation aborted.");
        EXPECT_FALSE(Contains(Journal(), "Done!"));
        if (c.code != kTypeRegisterList) {
            EXPECT_EQ(sim->Register(flash::kSupervisorMode), 0u);
        }
        EXPECT_EQ(sim->Register(flash::kFwMajorVer), version);
        EXPECT_EQ(sim->Op().Count("Note:"), 0u);
        const uint64_t sent = sim->Link().TransactionCount();
        Steps(3);
        EXPECT_EQ(sim->Link().TransactionCount(), sent);
    }
}

TEST_F(Transfer, RegisterLists) {
    Open();
    // Writes and a read; the camera keeps the written value.
    ASSERT_EQ(Load(kTypeRegisterList, "TKA-V0707M.rgs",
                   "57 6014 5C3E91D7\r\n-- marker\r\n57 6034 00000001\r\n52 6004\r\n57 6014 00000000\r\n"),
              0);
    Run();
    EXPECT_EQ(engine->GetOutcome(), Outcome::Completed);
    EXPECT_EQ(Journal(), (Lines{"CMD <57 6014 5C3E91D7> ", "rsp=<06>", "CMD <57 6034 00000001> ", "rsp=<06>",
                                "CMD <52 6004> ", "rsp=<06ab010203>", "CMD <57 6014 00000000> ", "rsp=<06>",
                                "Uploading is finished successfully."}));
    EXPECT_EQ(sim->Register(0x6034), 1u);
    EXPECT_EQ(engine->ProgressText(), "0.02KB/0.02KB");
    EXPECT_EQ(sim->Op().Count(kRegisterNote), 1u);

    // A refused command is sent three times, then the list stops.
    sim->Op().Clear();
    ASSERT_EQ(Load(kTypeRegisterList, "TKA-V0707M.rgs", "57 6004 00000001\r\n52 6004\r\n"), 0);
    Run();
    EXPECT_EQ(engine->GetOutcome(), Outcome::Stopped);
    const std::string refused = "CMD <57 6004 00000001> written:errCode <15> <0x0000000f>";
    EXPECT_EQ(Journal(), (Lines{refused, "rsp=<1508>", refused, "rsp=<1508>", refused, "rsp=<1508>",
                                "Operation aborted."}));
    EXPECT_EQ(sim->Op().Count(kRegisterNote), 0u);

    // A file whose last line is no whole command: the operator agrees to send
    // the rest; the journal says what was left out.
    sim->Op().AnswerAsk(true);
    ASSERT_EQ(Load(kTypeRegisterList, "TKA-V0707M.rgs", "52 6004\r\n57 60\r\n"), 0);
    Run();
    EXPECT_EQ(engine->GetOutcome(), Outcome::Completed);
    ASSERT_EQ(Journal().size(), 5u);
    EXPECT_TRUE(
        Journal()[0].ends_with("line 2 <57 60> is not a whole register command: it and the rest of the "
                               "file (2 bytes) are not sent"))
        << Journal()[0];
    EXPECT_EQ(Journal()[1], "2 bytes of the file are not sent");
    EXPECT_EQ(Journal()[2], "CMD <52 6004> ");
    EXPECT_EQ(Journal().back(), "Uploading is finished successfully.");

    // A byte that starts no command ends the list: nothing from it on is sent.
    UploadImage list;
    list.code = kTypeRegisterList;
    list.target = {FlashKind::RegisterCommands, 0, 0};
    list.commandBytes = {0x52, 0x60, 0x04, 0x41, 0x52, 0x60, 0x04};
    const uint64_t before = sim->Link().TransactionCount();
    engine->Start(list);
    Run();
    EXPECT_EQ(engine->GetOutcome(), Outcome::Completed);
    EXPECT_EQ(sim->Link().TransactionCount(), before + 1);
    EXPECT_EQ(Journal(),
              (Lines{"CMD <52 6004> ", "rsp=<06ab010203>", "Uploading is finished successfully."}));
}

} // namespace
} // namespace tessel::test
