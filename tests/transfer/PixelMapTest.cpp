// The defect and hot pixel map read back from the simulated camera's flash,
// the map file it is saved as, and the round trip through an upload.
#include "transfer/Converters.h"
#include "transfer/FlashTransfer.h"
#include "transfer/PixelMapReader.h"

#include "tests/transfer/TransferSim.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessel::test {
namespace {

using Rows = std::vector<PixelRow>;

// Writes pixel-map words straight into the simulated camera's parameter flash, reads them back
// with ReadPixelMap, and checks the rows, the word count, the saved map file and the wait hooks.
// Every test and every loop case builds its own TransferSim. Its constructor resets the bank, so
// flash contents, faults and wait texts start fresh each time. Faults applied to the bank check
// that a broken or noisy line ends either in the flash's exact map or in a failure that keeps the
// pixels read before it. The last test uploads a map file with CFlashTransfer, reads it back,
// saves it, and compares both files after ConvertDefectMap over the map's word area.
TEST(PixelMap, ReadsUntilTheMapEnds) {
    struct Case {
        const char* name;
        PixelMapKind kind;
        std::vector<uint32_t> words; // from the map's start; the rest of the flash is erased
        Rows rows;
        std::string file;
    };
    const Case cases[] = {
        {"pair", PixelMapKind::Dead, {0xC005000A, 0}, {{5, 10}, {6, 10}}, ":Table\r\n5,10\r\n6,10\r\n"},
        {"single pixels",
         PixelMapKind::Dead,
         {0x4005000A, 0x8005000B, 0},
         {{5, 10}, {6, 11}},
         ":Table\r\n5,10\r\n6,11\r\n"},
        {"empty", PixelMapKind::Dead, {0}, {}, ":Table\r\n"},
        {"erased flash", PixelMapKind::Dead, {}, {}, ":Table\r\n"},
        {"hot map at 0x200", PixelMapKind::Hot, {0x80070001, 0}, {{8, 1}}, ":Table\r\n8,1\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TransferSim sim;
        // The map's flash address is 0x50000 plus the kind's area offset. The hot case's name and
        // the full-area test's 0x50200 put that offset at 0x200.
        sim.PutParamWords(0x50000 + AreaOf(c.kind).offset, c.words);
        const PixelMapRead read = ReadPixelMap(sim.Link(), c.kind, sim.Hooks());
        EXPECT_TRUE(read.Ok());
        EXPECT_EQ(read.pixels, c.rows);
        EXPECT_EQ(PixelMapText(read.pixels), c.file);
        // Supervisor mode must be back at 0 after the read, whatever the map held.
        EXPECT_EQ(sim.Register(flash::kSupervisorMode), 0u);
        // The same two wait texts are expected for both the dead and hot kinds, and the first page
        // message names page #0.
        ASSERT_GE(sim.Wait().texts.size(), 2u);
        EXPECT_EQ(sim.Wait().texts[0], "Read Defect Pixel Map. Wait please");
        EXPECT_EQ(sim.Wait().texts[1], "Read Defect Pixel Map. Page#0.\n Wait please");
        // The wait depth must be back at 0 once the read returns.
        EXPECT_EQ(sim.Wait().depth, 0);
    }
}

// A full hot pixel area is 16 pages: 1024 words, 2048 pixels, and the word
// after it (the flat-field table) is not read.
TEST(PixelMap, FullHotAreaStopsAtItsEnd) {
    TransferSim sim;
    std::vector<uint32_t> words;
    // Word i carries column 2i+1 and row 7. Word 1023 therefore has column 2047, and the expected
    // last row puts its partner at 2048.
    for (uint32_t i = 0; i < 1024; ++i) words.push_back(0xC0000000u | (2 * i + 1) << 16 | 7);
    // This word lies just past the area. Reading it would add pixels beyond 2048 and break the
    // size check.
    words.push_back(0xC0010001u);
    sim.PutParamWords(0x50200, words);
    const PixelMapRead read = ReadPixelMap(sim.Link(), PixelMapKind::Hot, sim.Hooks());
    EXPECT_TRUE(read.Ok());
    // 1024 words over 16 pages is 64 words a page, which is why the last wait text names page #15.
    EXPECT_EQ(read.words, 1024u);
    ASSERT_EQ(read.pixels.size(), 2048u);
    EXPECT_EQ(read.pixels.back(), (PixelRow{2048, 7}));
    EXPECT_EQ(sim.Wait().texts.back(), "Read Defect Pixel Map. Page#15.\n Wait please");
}

TEST(PixelMap, FailedReadKeepsThePixelsBeforeIt) {
    TransferSim sim;
    std::vector<uint32_t> words(100, 0xC0050001u);
    sim.PutParamWords(0x50000, words);
    sim.Bank().Apply("fault 0 = disconnect=400"); // 7 + 40 words of 16 bytes, then the cable goes
    const PixelMapRead read = ReadPixelMap(sim.Link(), PixelMapKind::Dead, sim.Hooks());
    EXPECT_FALSE(read.Ok());
    EXPECT_LT(read.result, 0);
    // Some words, but not all 100, arrived before the disconnect. Each word read adds two pixels.
    // failedAddress is the first unread word's byte address, at 4 bytes per word past 0x50000.
    EXPECT_GT(read.words, 0u);
    EXPECT_LT(read.words, 100u);
    EXPECT_EQ(read.pixels.size(), 2 * read.words);
    EXPECT_EQ(read.failedAddress, 0x50000 + 4 * read.words);
    EXPECT_EQ(sim.Wait().depth, 0);
}

// A read answer carries no checksum: through a noisy line the map is read
// until two reads in a row agree, so it is either the flash's map or a failure.
TEST(PixelMap, NoisyLineGivesTheMapOrAFailure) {
    // Counts the faults under which the read still succeeded. Requiring at least one keeps the
    // success branch exercised.
    int whole = 0;
    for (const char* fault : {"corrupt=37", "corrupt=101", "corrupt-in=53", "corrupt=251", "drop=97"}) {
        SCOPED_TRACE(fault);
        TransferSim sim;
        std::vector<uint32_t> words;
        // Builds 60 pair words with columns 3i and rows i % 7. The expected rows come from
        // UnpackPairWord rather than being written out.
        for (uint32_t i = 0; i < 60; ++i) words.push_back(0xC0000000u | (3 * i) << 16 | (i % 7));
        sim.PutParamWords(0x50000, words);
        std::vector<PixelRow> expected;
        for (uint32_t w : words)
            for (const PixelRow& p : UnpackPairWord(w)) expected.push_back(p);
        // Apply returns error text only when it rejects the fault line, so an empty result means
        // the fault is in place.
        ASSERT_FALSE(sim.Bank().Apply(std::string("fault 0 = ") + fault).has_value());
        const PixelMapRead read = ReadPixelMap(sim.Link(), PixelMapKind::Dead, sim.Hooks());
        if (read.Ok()) {
            EXPECT_EQ(read.pixels, expected);
            ++whole;
        }
        // Even a failed read must leave the wait depth at 0.
        EXPECT_EQ(sim.Wait().depth, 0);
    }
    EXPECT_GT(whole, 0);
}

TEST(PixelMap, FileThatCannotBeWritten) {
    TransferSim sim;
    std::string error;
    // The missing subfolder is never created, so the write fails and must fill error.
    EXPECT_FALSE(WritePixelMapFile(sim.Folder() + "/missing/map.dpm", {{5, 10}}, error));
    EXPECT_FALSE(error.empty());
    const std::string path = sim.Folder() + "/map.dpm";
    ASSERT_TRUE(WritePixelMapFile(path, {{5, 10}}, error)) << error;
    // The file is the header line, then one column,row line per pixel, each ended by CRLF.
    EXPECT_EQ(ReadFileText(path), ":Table\r\n5,10\r\n");
}

// A map uploaded, read back and saved converts to the words it was made of.
TEST(PixelMap, RoundTripThroughTheCamera) {
    struct Case {
        int code;
        const char* name;
        PixelMapKind kind;
        WordArea area;
    };
    for (const Case c : {Case{kTypeDpm, "a.dpm", PixelMapKind::Dead, kDpmArea},
                         Case{kTypeHpm, "a.hpm", PixelMapKind::Hot, kHpmArea}}) {
        SCOPED_TRACE(c.name);
        TransferSim sim;
        std::string map = ":Table\r\n";
        for (int i = 0; i < 90; ++i) {
            // Columns step by 7, so the extra pixels at column+1 and column+2 never reach the next
            // entry's column. 90 entries give 30 extras at +1 (i % 3 == 0) and 18 at +2 (i % 5 ==
            // 0).
            const int column = 3 + 7 * i, row = 5 + i % 13;
            map += std::to_string(column) + "," + std::to_string(row) + "\r\n";
            if (i % 3 == 0) map += std::to_string(column + 1) + "," + std::to_string(row) + "\r\n";
            if (i % 5 == 0) map += std::to_string(column + 2) + "," + std::to_string(row) + "\r\n";
        }
        const std::string original = sim.WriteFile(c.name, map);
        CFlashTransfer engine(sim.Link(), sim.Op(), sim.Hooks());
        ASSERT_EQ(engine.Load(c.code, original, CameraFactsOf(sim.Link())), 0);
        // Step drives the upload. The bound of 1000 keeps a transfer that never leaves the busy
        // state from hanging the test.
        for (int i = 0; i < 1000 && engine.IsBusy(); ++i) engine.Step();
        ASSERT_EQ(engine.GetOutcome(), CFlashTransfer::Outcome::Completed) << engine.JournalText();

        const PixelMapRead read = ReadPixelMap(sim.Link(), c.kind, sim.Hooks());
        ASSERT_TRUE(read.Ok());
        std::string error;
        // substr(1) drops the leading "a", so a.dpm is saved as saved.dpm in the same folder.
        const std::string saved = sim.Folder() + "/saved" + std::string(c.name).substr(1);
        ASSERT_TRUE(WritePixelMapFile(saved, read.pixels, error)) << error;

        const ConvertResult a = ConvertDefectMap(c.code, original, sim.Op());
        const ConvertResult b = ConvertDefectMap(c.code, saved, sim.Op());
        ASSERT_TRUE(a.Ok() && b.Ok());
        // Only the words of the kind's area, from first up to first + count, are compared.
        const auto first = static_cast<long>(c.area.first),
                   end = static_cast<long>(c.area.first + c.area.count);
        EXPECT_EQ(std::vector<uint32_t>(b.image.words.begin() + first, b.image.words.begin() + end),
                  std::vector<uint32_t>(a.image.words.begin() + first, a.image.words.begin() + end));
        // A nonzero first word shows the original map actually landed in the area, so equal slices
        // are not just two empty areas.
        EXPECT_NE(a.image.words[c.area.first], 0u);
    }
}

} // namespace
} // namespace tessel::test
