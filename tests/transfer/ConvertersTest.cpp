// Upload file converters: one table of small files, each loaded through
// "Load File" as the Download Terminal does, with the image words, page bytes,
// counts and operator texts it must give.
#include "transfer/Converters.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace tessel {
namespace {

// Gives every camera the same model name; the defaults are a 2048 line size limit, the "_QP_"
// series tag and FFC support, and each constant below changes one of them.
CameraFacts Camera(uint32_t lineSize = 2048, std::string series = "_QP_", bool ffc = true) {
    CameraFacts c;
    c.modelName = "TKA-V0707M-CL";
    c.seriesTag = std::move(series);
    c.lineSizeLimit = lineSize;
    c.ffcSupported = ffc;
    return c;
}
const CameraFacts kMono = Camera();
const CameraFacts kIds = Camera(2048, "_IDS");
// The FFC cases show what line size changes: with kWide only FFC_X loses its even entries (entry
// 1, value 101, lands at word 1152), with kVeryWide both tables do, and at 2048 every entry is
// kept.
const CameraFacts kWide = Camera(4112);
const CameraFacts kVeryWide = Camera(6144);
const CameraFacts kNoFfc = Camera(2048, "_QP_", false);

// A name with a slash makes folders, so "d.lut/x" turns d.lut into a folder for the
// FolderInsteadOfFile case.
struct File {
    std::string name;
    std::string content;
    size_t sparseSize = 0; // instead of content: a hole of this size (ftruncate)
};

struct Page {
    size_t first; // word
    std::vector<uint8_t> head;
    // Brings the page's byte sum to 0 modulo 256: for DpmPairInOneWord, C0+05+00+0A = 0xCF and
    // 0xCF + 0x31 = 0x100.
    uint8_t checksum;
};

// One conversion case lists the files to write, the answers scripted for the operator, and each
// result field the Load test compares. A default case expects kConvertOk, no words, no bytes, no
// texts and no counts.
struct Case {
    const char* name = "";
    int code = -1;
    std::vector<File> files = {}; // the first one is loaded unless `load` is set
    CameraFacts camera = kMono;
    int status = kConvertOk;
    size_t imageWords = 0;
    // Checked on every success to be a multiple of kPageWords.
    size_t uploadWords = 0;
    // Only these word indices are checked; all other words go unchecked.
    std::vector<std::pair<size_t, uint32_t>> words = {};
    std::vector<uint8_t> commandBytes = {};
    // When set, the page built from the image at the given word is compared by its first
    // head.size() bytes and its checksum.
    std::optional<Page> page = {};
    // Compared with report.droppedEntries, and the next field with report.skippedLines.
    size_t dropped = 0;
    size_t skipped = 0;
    std::vector<std::string> shown = {}; // fragments of the operator texts, in order
    std::string note = {};               // a fragment of one journal note
    std::vector<int> choose = {};        // scripted answers
    // Answers to yes/no questions, queued before the load.
    std::vector<bool> ask = {};
    // A file in the case's folder loaded instead of the first file; used when that file is not
    // written or is a folder.
    std::string load = {};
};
// gtest then prints a case by its name alone rather than its fields.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// Lines(2, f) gives f(0) + "\r\n" + f(1) + "\r\n".
std::string Lines(size_t count, const std::function<std::string(size_t)>& line) {
    std::string s;
    for (size_t i = 0; i < count; ++i) s += line(i) + "\r\n";
    return s;
}

// Firmware(256, four bytes, 8) is 268 bytes with the data at bytes 256 to 259, which is word 64 of
// four-byte words and the first word of a second page, hence 128 upload words in that case.
std::string Firmware(size_t ffBytes, std::string data, size_t ffTail = 0) {
    return std::string(ffBytes, '\xFF') + data + std::string(ffTail, '\xFF');
}

// The area sizes follow from the dropped counts. 130 pixels in a 128-word area drop 2; 4100 table
// lines drop 4, the last kept word being 4095; 1100 fast STB entries from word 10368 drop 76, so
// that area holds 1024 words and ends at kSector5Words - 1. Pixels in columns 5 and 6 of one row
// share a word, while neighbours in other rows each get their own.
const std::vector<Case> kCases = {
    // --- defect and hot pixel maps ---
    {.name = "DpmPairInOneWord",
     .code = kTypeDpm,
     .files = {{"a.dpm", ":Table\n-- read back\n\n5,10\n6,10\n"}},
     .imageWords = kSector5Words,
     .uploadWords = kSector5Words,
     .words = {{0, 0xC005000A}, {1, 0}},
     .page = Page{0, {0xC0, 0x05, 0x00, 0x0A, 0, 0, 0, 0}, 0x31}},
    {.name = "DpmEvenColumnAlone",
     .code = kTypeDpm,
     .files = {{"a.dpm", ":Table\r\n6,10\r\n"}},
     .imageWords = kSector5Words,
     .uploadWords = kSector5Words,
     .words = {{0, 0x8005000A}, {1, 0}}},
    {.name = "DpmOddColumnAlone",
     .code = kTypeDpm,
     .files = {{"a.dpm", ":Table\r\n5,10\r\n"}},
     .imageWords = kSector5Words,
     .uploadWords = kSector5Words,
     .words = {{0, 0x4005000A}, {1, 0}}},
    {.name = "DpmNeighboursInOtherRows",
     .code = kTypeDpm,
     .files = {{"a.dpm", ":Table\r\n5,10\r\n6,11\r\n"}},
     .imageWords = kSector5Words,
     .uploadWords = kSector5Words,
     .words = {{0, 0x4005000A}, {1, 0x8005000B}, {2, 0}}},
    {.name = "DpmEmptyTable",
     .code = kTypeDpm,
     .files = {{"a.dpm", ":Table\r\n"}},
     .imageWords = kSector5Words,
     .uploadWords = kSector5Words,
     .words = {{0, 0}}},
    {.name = "HpmFromWord128",
     .code = kTypeHpm,
     .files = {{"a.hpm", ":Table\r\n5,10\r\n6,10\r\n"}},
     .imageWords = kSector5Words,
     .uploadWords = kSector5Words,
     .words = {{0, 0}, {128, 0xC005000A}, {129, 0}}},
    {.name = "DpmBeyondAreaDropped",
     .code = kTypeDpm,
     .files = {{"a.dpm", ":Table\r\n" + Lines(130, [](size_t i) { return "1," + std::to_string(i); })}},
     .imageWords = kSector5Words,
     .uploadWords = kSector5Words,
     .words = {{0, 0x40010000}, {127, 0x4001007F}, {128, 0}},
     .dropped = 2,
     .note = "2 pixels do not fit the defect pixel area of 128 words"},
    {.name = "DpmOutOfRangePixelsSkipped",
     .code = kTypeDpm,
     .files = {{"a.dpm", ":Table\r\n0,10\r\n5,-1\r\n99999999999999,1\r\n8193,1\r\n5,4096\r\n8192,4095\r\n"}},
     .imageWords = kSector5Words,
     .uploadWords = kSector5Words,
     .words = {{0, 0x9FFF0FFF}, {1, 0}},
     .skipped = 5,
     .note = "a.dpm line 2 <0,10> is outside columns 1 to 8192"},
    {.name = "DpmLineWithoutCommaEndsTable",
     .code = kTypeDpm,
     .files = {{"a.dpm", ":Table\r\n5,10\r\n7 12\r\n9,14\r\n-- c\r\n11,16\r\n:Other\r\n13,1\r\n"}},
     .imageWords = kSector5Words,
     .uploadWords = kSector5Words,
     .words = {{0, 0x4005000A}, {1, 0}},
     .skipped = 3,
     .note = "line 3 <7 12> is not a column,row pair: the table ends there; 2 more lines"},
    {.name = "DpmCarriageReturnsOnly",
     .code = kTypeDpm,
     .files = {{"a.dpm", ":Table\r-- read back\r\r5,10\r6,10\r"}},
     .imageWords = kSector5Words,
     .uploadWords = kSector5Words,
     .words = {{0, 0xC005000A}, {1, 0}}},
    {.name = "DpmMixedLineEndsCountLines",
     .code = kTypeDpm,
     .files = {{"a.dpm", "-- a\r:Table\r\n5,10\n0,1\r"}},
     .imageWords = kSector5Words,
     .uploadWords = kSector5Words,
     .words = {{0, 0x4005000A}, {1, 0}},
     .skipped = 1,
     .note = "a.dpm line 4 <0,1> is outside columns"},
    {.name = "DpmWithoutTable",
     .code = kTypeDpm,
     .files = {{"a.dpm", "5,10\r\n6,10\r\n"}},
     .status = kConvertRejected,
     .shown = {"a.dpm> has no <:Table> section"}},

    // --- tables ---
    {.name = "LutFindsTableR",
     .code = kTypeLut1,
     .files = {{"a.lut", "-- gamma\r\n:Table_R\r\n0,10\r\n1,20\r\n:Table_G\r\n0,30\r\n"}},
     .imageWords = kLutWords,
     .uploadWords = kLutWords,
     .words = {{0, 10}, {1, 20}, {2, 0}}},
    {.name = "LutThreeColours",
     .code = kTypeLut2,
     .files = {{"a.lut", ":Table_R\r\n0,1\r\n1,2\r\n:Table_G\r\n0,3\r\n:Table_B\r\n0,4\r\n"}},
     .camera = kIds,
     .imageWords = 3 * kLutWords,
     .uploadWords = 3 * kLutWords,
     .words = {{0, 1}, {1, 2}, {4096, 3}, {4097, 0}, {8192, 4}}},
    {.name = "LutThreeColoursMissingBlue",
     .code = kTypeLut1,
     .files = {{"a.lut", ":Table_R\r\n0,1\r\n:Table_G\r\n0,3\r\n"}},
     .camera = kIds,
     .status = kConvertRejected,
     .shown = {"has no <:Table_B> section"}},
    {.name = "LutWithoutSection",
     .code = kTypeLut1,
     .files = {{"a.lut", "0,1\r\n1,2\r\n"}},
     .status = kConvertRejected,
     .shown = {"has no <:Table> section"}},
    {.name = "LutSectionWithoutEntries",
     .code = kTypeLut1,
     .files = {{"a.lut", ":Table\r\n-- nothing\r\n"}},
     .status = kConvertRejected,
     .shown = {"has no index,value lines in its <:Table> section"}},
    {.name = "LutSignedAndUnsignedValues",
     .code = kTypeLut1,
     .files = {{"a.lut", ":Table\r\n0,5\r\n1,-1\r\n2,4294967295\r\n"}},
     .imageWords = kLutWords,
     .uploadWords = kLutWords,
     .words = {{0, 5}, {1, 0xFFFFFFFF}, {2, 0xFFFFFFFF}, {3, 0}}},
    // Values go into the table in file order: a line left out would move every
    // later value one place down, so such a file is refused.
    {.name = "LutValueOutOfRangeRefused",
     .code = kTypeLut1,
     .files = {{"a.lut", ":Table\r\n0,5\r\n1,99999999999\r\n2,7\r\n"}},
     .status = kConvertRejected,
     .shown = {"line 3 <1,99999999999> is not an index,value pair of 32-bit numbers"}},
    {.name = "LutLoneNumberRefused",
     .code = kTypeLut1,
     .files = {{"a.lut", ":Table\r\n0,5\r\n7\r\n2,7\r\n"}},
     .status = kConvertRejected,
     .shown = {"line 3 <7> is not an index,value pair"}},
    {.name = "StbTextLineRefused",
     .code = kTypeStb,
     .files = {{"a.stb", ":Table\r\n0,5\r\n:STB_fast\r\n0,1\r\n2;3\r\n"}},
     .status = kConvertRejected,
     .shown = {"line 5 <2;3> is not an index,value pair"}},
    {.name = "FfcWideSensorSkipsEvenInFirst",
     .code = kTypeFfc,
     .files = {{"a.ffc", ":FFC_X\r\n0,100\r\n1,101\r\n2,102\r\n:FFC_Y\r\n0,200\r\n1,201\r\n2,202\r\n"}},
     .camera = kWide,
     .imageWords = kSector5Words,
     .uploadWords = kSector5Words,
     .words = {{1152, 101}, {1153, 0}, {5248, 200}, {5249, 201}, {5250, 202}}},
    {.name = "FfcVeryWideSensorSkipsEvenInBoth",
     .code = kTypeFfc,
     .files = {{"a.ffc", ":FFC_X\r\n0,100\r\n1,101\r\n2,102\r\n:FFC_Y\r\n0,200\r\n1,201\r\n2,202\r\n"}},
     .camera = kVeryWide,
     .imageWords = kSector5Words,
     .uploadWords = kSector5Words,
     .words = {{1152, 101}, {1153, 0}, {5248, 201}, {5249, 0}}},
    {.name = "FfcFallsBackToTable",
     .code = kTypeFfc,
     .files = {{"a.ffc", ":Table\r\n0,100\r\n1,101\r\n"}},
     .imageWords = kSector5Words,
     .uploadWords = kSector5Words,
     .words = {{1151, 0}, {1152, 100}, {1153, 101}, {5248, 0}}},
    {.name = "FfcSecondTableBeforeFirst",
     .code = kTypeFfc,
     .files = {{"a.ffc", ":FFC_Y\r\n0,200\r\n:FFC_X\r\n0,100\r\n"}},
     .imageWords = kSector5Words,
     .uploadWords = kSector5Words,
     .words = {{1152, 100}, {5248, 200}}},
    {.name = "FfcCarriageReturnsOnly",
     .code = kTypeFfc,
     .files = {{"a.ffc", ":FFC_X\r0,100\r1,101\r:FFC_Y\r0,200\r"}},
     .imageWords = kSector5Words,
     .uploadWords = kSector5Words,
     .words = {{1152, 100}, {1153, 101}, {1154, 0}, {5248, 200}, {5249, 0}}},
    {.name = "StbBothTables",
     .code = kTypeStb,
     .files = {{"a.stb", ":Table\r\n0,5\r\n1,6\r\n:STB_fast\r\n0,7\r\n"}},
     .imageWords = kSector5Words,
     .uploadWords = kSector5Words,
     .words = {{9344, 5}, {9345, 6}, {9346, 0}, {10368, 7}}},
    {.name = "StbBeyondImageEndDropped",
     .code = kTypeStb,
     .files = {{"a.stb", ":Table\r\n0,1\r\n:STB_fast\r\n" +
                             Lines(1100, [](size_t i) { return std::to_string(i) + ",7"; })}},
     .imageWords = kSector5Words,
     .uploadWords = kSector5Words,
     .words = {{10368, 7}, {kSector5Words - 1, 7}},
     .dropped = 76,
     .note = "a.stb <:STB_fast>: 76 entries beyond the area of 1024 words are dropped"},
    {.name = "LutBeyondAreaDropped",
     .code = kTypeLut1,
     .files = {{"a.lut",
                ":Table\r\n" +
                    Lines(4100, [](size_t i) { return std::to_string(i) + "," + std::to_string(i); })}},
     .imageWords = kLutWords,
     .uploadWords = kLutWords,
     .words = {{4095, 4095}},
     .dropped = 4},

    // --- firmware images ---
    {.name = "FirmwareLastWord64TakesTwoPages",
     .code = kTypeFirmware,
     .files = {{"TKA-V0707M_app.rpd", Firmware(256, "\x01\x02\x03\x04", 8)}},
     .imageWords = kFirmwareWords,
     .uploadWords = 128,
     .words = {{63, 0xFFFFFFFF}, {64, 0x04030201}, {65, 0xFFFFFFFF}},
     .page = Page{64, {0x20, 0xC0, 0x40, 0x80, 0xFF, 0xFF}, 0x5C}},
    {.name = "FirmwareErasedTailBeyondOneMiB",
     .code = kTypeFirmware,
     .files = {{"TKA-V0707M_app.RPD", Firmware(0, "\x12", kFirmwareFileBytes + 4096)}},
     .imageWords = kFirmwareWords,
     .uploadWords = 64,
     .words = {{0, 0xFFFFFF12}}},
    {.name = "FirmwareDataBeyondOneMiB",
     .code = kTypeFirmware,
     .files = {{"TKA-V0707M_app.rpd", "", kFirmwareFileBytes + 1}},
     .status = kConvertRejected,
     .shown = {"holds data beyond the 1 MiB firmware area (at byte 1048576)"}},
    {.name = "FirmwareAllErased",
     .code = kTypeFirmware,
     .files = {{"TKA-V0707M_app.rpd", Firmware(1000, "")}},
     .status = kConvertRejected,
     .shown = {"holds no firmware data: every byte is 0xFF"}},
    {.name = "FirmwareEmpty",
     .code = kTypeFirmware,
     .files = {{"TKA-V0707M_app.rpd", ""}},
     .status = kConvertRejected,
     .shown = {"is empty"}},
    {.name = "FirmwareForAnotherModel",
     .code = kTypeFirmware,
     .files = {{"TKA-V1400M_app.rpd", Firmware(0, "\x01")}},
     .status = kConvertWrongCamera,
     .shown = {"Incorrect camera type"}},

    // --- register lists ---
    {.name = "RegisterListTenBytes",
     .code = kTypeRegisterList,
     .files = {{"TKA-V0707M.rgs", "57 6034 00000001\r\n-- bracket on 57 60\r\n52 6004\r\n"}},
     .commandBytes = {0x57, 0x60, 0x34, 0x00, 0x00, 0x00, 0x01, 0x52, 0x60, 0x04}},
    {.name = "RegisterListCarriageReturnsOnly",
     .code = kTypeRegisterList,
     .files = {{"TKA-V0707M.rgs", "57 6034 00000001\r-- bracket on 57 60\r52 6004\r"}},
     .commandBytes = {0x57, 0x60, 0x34, 0x00, 0x00, 0x00, 0x01, 0x52, 0x60, 0x04}},
    {.name = "RegisterListCarriageReturnsBrokenLine",
     .code = kTypeRegisterList,
     .files = {{"TKA-V0707M.rgs", "57 6034 00000001\r52 60\r52 6004\r"}},
     .status = kConvertCancelled,
     .shown = {"line 2 <52 60> is not a whole register command"}},
    {.name = "RegisterListRawBytesAndByteOrderMark",
     .code = kTypeRegisterList,
     .files = {{"TKA-V0707M.rgs", "\xEF\xBB\xBF"
                                  "57 6000 <TKA-\r\n52 6004 \xE9\r\n"}},
     .commandBytes = {0x57, 0x60, 0x00, 'T', 'K', 'A', '-', 0x52, 0x60, 0x04}},
    {.name = "RegisterListBrokenLineSendPrefix",
     .code = kTypeRegisterList,
     .files = {{"TKA-V0707M.rgs", "57 6034 00000001\r\n57 6034 000001\r\n57 6014 00000000\r\n"}},
     .commandBytes = {0x57, 0x60, 0x34, 0x00, 0x00, 0x00, 0x01},
     .dropped = 13,
     .shown = {"line 2 <57 6034 000001> is not a whole register command.\nSend the commands before it (1)"},
     .note = "it and the rest of the file (13 bytes) are not sent",
     .ask = {true}},
    {.name = "RegisterListBrokenLineRefused",
     .code = kTypeRegisterList,
     .files = {{"TKA-V0707M.rgs", "57 6034 00000001\r\n52 60\r\n"}},
     .status = kConvertCancelled,
     .shown = {"line 2 <52 60> is not a whole register command"}},
    {.name = "RegisterListWithoutCommands",
     .code = kTypeRegisterList,
     .files = {{"TKA-V0707M.rgs", "-- only a comment\r\n"}},
     .status = kConvertRejected,
     .shown = {"holds no register commands"}},
    {.name = "RegisterListBinary",
     .code = kTypeRegisterList,
     .files = {{"TKA-V0707M.rgs", std::string("57 60\0\x01\x02", 8)}},
     .status = kConvertRejected,
     .shown = {"is not a text file"}},

    // --- the DPM/HPM/STB/FFC set ---
    {.name = "SetAllMembers",
     .code = kTypeDpmFfcSet,
     .files = {{"s.dpm", ":Table\r\n5,10\r\n"},
               {"s.hpm", ":Table\r\n6,10\r\n"},
               {"s.stb", ":Table\r\n0,7\r\n"},
               {"s.FFC", ":FFC_X\r\n0,9\r\n"}},
     .imageWords = kSector5Words,
     .uploadWords = kSector5Words,
     .words = {{0, 0x4005000A}, {128, 0x8005000A}, {1152, 9}, {9344, 7}}},
    {.name = "SetMissingMembersGoOn",
     .code = kTypeDpmFfcSet,
     .files = {{"s.dpm", ":Table\r\n5,10\r\n"}, {"s.stb", ":Table\r\n0,7\r\n"}},
     .imageWords = kSector5Words,
     .uploadWords = kSector5Words,
     .words = {{0, 0x4005000A}, {128, 0}, {1152, 0}, {9344, 7}},
     .shown = {"Can not find files:<.HPM> <.FFC> "},
     .choose = {0}},
    {.name = "SetMissingMembersCancelled",
     .code = kTypeDpmFfcSet,
     .files = {{"s.hpm", ":Table\r\n5,10\r\n"}},
     .status = kConvertCancelled,
     .shown = {"Can not find files:<.DPM> <.STB> <.FFC> "},
     .choose = {1}},
    {.name = "SetWithoutFfcSupport",
     .code = kTypeDpmFfcSet,
     .files = {{"s.dpm", ":Table\r\n5,10\r\n"}, {"s.hpm", ":Table\r\n"}, {"s.stb", ":Table\r\n0,7\r\n"}},
     .camera = kNoFfc,
     .imageWords = kSector5Words,
     .uploadWords = kSector5Words,
     .words = {{0, 0x4005000A}, {9344, 7}}},
    {.name = "SetNoMembers",
     .code = kTypeDpmFfcSet,
     .files = {{"other.txt", "x"}},
     .status = kConvertFileMissing,
     .shown = {"Can not find files:<.DPM> <.HPM> <.STB> <.FFC> "},
     .load = "s.dpm"},
    {.name = "SetMemberMalformed",
     .code = kTypeDpmFfcSet,
     .files = {{"s.dpm", ":Table\r\n5,10\r\n"},
               {"s.hpm", ":Table\r\n"},
               {"s.stb", "0,7\r\n"},
               {"s.ffc", ":Table\r\n0,1\r\n"}},
     .status = kConvertRejected,
     .shown = {"s.stb> has no <:Table> section"}},

    // --- file rules and unusable files ---
    {.name = "WrongExtension",
     .code = kTypeLut1,
     .files = {{"a.txt", ":Table\r\n0,1\r\n"}},
     .status = kConvertWrongExtension,
     .shown = {"File extension incorrected"}},
    {.name = "TypeWithoutConverter",
     .code = kTypeGev,
     .files = {{"a.gev", "x"}},
     .status = kConvertNoConverter,
     .shown = {"FileType undefined"}},
    {.name = "MissingFile",
     .code = kTypeHpm,
     .files = {},
     .status = kConvertFileMissing,
     .shown = {"a.hpm> does not exist"},
     .load = "a.hpm"},
    {.name = "FolderInsteadOfFile",
     .code = kTypeLut1,
     .files = {{"d.lut/x", "x"}},
     .status = kConvertFileMissing,
     .shown = {"d.lut> is not a file that can be read"},
     .load = "d.lut"},
    {.name = "EmptyTextFile",
     .code = kTypeLut1,
     .files = {{"a.lut", ""}},
     .status = kConvertRejected,
     .shown = {"a.lut> is empty"}},
    {.name = "BinaryTextFile",
     .code = kTypeFfc,
     .files = {{"a.ffc", std::string(":FFC_X\r\n0,1\0\0\0", 14)}},
     .status = kConvertRejected,
     .shown = {"a.ffc> is not a text file"}},
    {.name = "HugeTextFile",
     .code = kTypeDpm,
     .files = {{"a.dpm", "", 100u << 20}},
     .status = kConvertTooLarge,
     .shown = {"a.dpm> is too large: 104857600 bytes, a file of this type holds at most 8388608 bytes"}},
    {.name = "HugeFirmwareFile",
     .code = kTypeFirmware,
     .files = {{"TKA-V0707M.rpd", "", 100u << 20}},
     .status = kConvertTooLarge,
     .shown = {"is too large: 104857600 bytes"}},
};

// The Load test runs once for each entry of kCases.
class Converters : public ::testing::TestWithParam<Case> {};

// Parent folders are made first. A sparse file is only extended with ftruncate, so the 100 MiB
// cases write almost nothing to disk, and the hole reads back as zero bytes. A failed open or
// ftruncate leaves the function through ASSERT.
void WriteFile(const std::string& folder, const File& file) {
    const std::string path = folder + "/" + file.name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    if (file.sparseSize) {
        const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(file.sparseSize)), 0);
        ::close(fd);
        return;
    }
    std::ofstream(path, std::ios::binary) << file.content;
}

// Writes the files, queues the answers, and loads through LoadUploadFile. It then checks status,
// operator texts, report counts and notes. A failed load must leave the image empty; a successful
// one is checked word by word, then by page when the case asks.
TEST_P(Converters, Load) {
    const Case& c = GetParam();
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    for (const File& f : c.files) WriteFile(folder, f);
    test::ScriptedOperator op;
    for (int a : c.choose) op.AnswerChoose(a);
    // Queued before the load, which takes them in order as it asks.
    for (bool a : c.ask) op.AnswerAsk(a);
    // The first file is loaded unless load names another one; a case with no files, such as
    // MissingFile, has to set load, since front() needs at least one file.
    const std::string load = folder + "/" + (c.load.empty() ? c.files.front().name : c.load);

    const ConvertResult r = LoadUploadFile(c.code, load, c.camera, op);

    EXPECT_EQ(r.status, c.status);
    const auto texts = op.Texts();
    // The number of operator texts must equal the number of fragments, each text holding its
    // fragment in order; on a mismatch the first text is printed.
    ASSERT_EQ(texts.size(), c.shown.size()) << (texts.empty() ? "" : texts.front());
    for (size_t i = 0; i < texts.size(); ++i)
        EXPECT_NE(texts[i].find(c.shown[i]), std::string::npos) << texts[i];
    EXPECT_EQ(r.report.droppedEntries, c.dropped);
    EXPECT_EQ(r.report.skippedLines, c.skipped);
    if (!c.note.empty()) {
        bool found = false;
        // The fragment needs to appear in only one of the report's notes.
        for (const auto& n : r.report.notes) found = found || n.find(c.note) != std::string::npos;
        EXPECT_TRUE(found) << (r.report.notes.empty() ? "no notes" : r.report.notes.front());
    }
    // When the result is not Ok, both the words and the command bytes must be empty, and nothing
    // more is checked.
    if (!r.Ok()) {
        EXPECT_TRUE(r.image.words.empty());
        EXPECT_TRUE(r.image.commandBytes.empty());
        return;
    }
    const UploadImage& image = r.image;
    EXPECT_EQ(image.code, c.code);
    EXPECT_EQ(image.words.size(), c.imageWords);
    EXPECT_EQ(image.uploadWords, c.uploadWords);
    EXPECT_EQ(image.uploadWords % kPageWords, 0u);
    for (const auto& [index, value] : c.words) {
        // ASSERT stops the case before an index past the image is read.
        ASSERT_LT(index, image.words.size());
        EXPECT_EQ(image.words[index], value) << "word " << index;
    }
    // Compared on every success, so table images must carry no command bytes, while register lists
    // keep imageWords at 0 and so expect no words.
    EXPECT_EQ(image.commandBytes, c.commandBytes);
    if (c.page) {
        const PageImage page = BuildPage(image, c.page->first);
        EXPECT_EQ(std::vector<uint8_t>(page.begin(), page.begin() + static_cast<long>(c.page->head.size())),
                  c.page->head);
        EXPECT_EQ(CalcCheckSumPage(page), c.page->checksum);
    }
}

// Each test is named after its case, so case names must be unique and valid as test names.
INSTANTIATE_TEST_SUITE_P(Files, Converters, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tessel

namespace tessel {
namespace {

// The "..." button: filter, "FileType undefined", "Incorrect camera type".
struct ChooseCase {
    int code;
    std::optional<std::string> picked; // what the file dialog returns
    // What ChooseUploadFile returns: nullopt when the pick is refused or cancelled.
    std::optional<std::string> taken;
    std::string shown;  // the one message, if any
    std::string filter; // the dialog's filter
};

// A cancelled dialog gives nothing and no message. A firmware file picked from another model's
// name gives "Incorrect camera type". kTypeFfcSecond, kTypeZeroDpmFfc and 19 give "FileType
// undefined" and an empty filter.
TEST(ChooseUploadFile, Rules) {
    const std::vector<ChooseCase> cases = {
        {kTypeDpm, "/m/a.dpm", "/m/a.dpm", "", "DPM (*.dpm)"},
        {kTypeLut2, "/m/a.lut", "/m/a.lut", "", "LUT1 & LUT2 (*.lut)"},
        {kTypeDpmFfcSet, "/m/s.hpm", "/m/s.hpm", "", "DPM/HPM/FFC (*.dpm *.hpm *.ffc)"},
        {kTypeFirmware, "/TKA-V0707M/x/TKA_V1400M.rpd", std::nullopt, "Incorrect camera type",
         "Application FW (*.rpd)"},
        {kTypeRegisterList, "/m/TKA-V0707M-CL.rgs", "/m/TKA-V0707M-CL.rgs", "", "Registries (*.rgs)"},
        {kTypeFirmware, std::nullopt, std::nullopt, "", "Application FW (*.rpd)"},
        {kTypeFfcSecond, "/m/a.ffc", std::nullopt, "FileType undefined", ""},
        {kTypeZeroDpmFfc, "/m/a.dpm", std::nullopt, "FileType undefined", ""},
        {19, "/m/a.dpm", std::nullopt, "FileType undefined", ""},
    };
    for (const ChooseCase& c : cases) {
        SCOPED_TRACE(c.code);
        test::ScriptedOperator op;
        op.AnswerFile(c.picked);
        EXPECT_EQ(ChooseUploadFile(c.code, kMono, op), c.taken);
        // At most one of the two messages per pick, and none when none is expected.
        EXPECT_EQ(op.Count("FileType undefined") + op.Count("Incorrect camera type"),
                  c.shown.empty() ? 0u : 1u);
        if (!c.shown.empty()) {
            EXPECT_EQ(op.Count(c.shown), 1u);
        }
        const FileTypeInfo* type = FindFileType(c.code);
        // A null FindFileType counts as an empty filter.
        EXPECT_EQ(type ? OperatorFilter(type->browseFilter) : "", c.filter);
    }
}

// The monochrome camera is offered codes 0, 1, 2, 4, 5, 14 and 15. Without FFC support code 2 is
// dropped, and the third entry on the monochrome camera is labelled "FFC (ffc)".
TEST(FileTypes, ListAndExtensions) {
    auto codes = [](const CameraFacts& camera) {
        std::vector<int> list;
        for (const OfferedType& t : OfferedFileTypes(camera)) list.push_back(t.code);
        return list;
    };
    EXPECT_EQ(codes(kMono), (std::vector<int>{0, 1, 2, 4, 5, 14, 15}));
    EXPECT_EQ(codes(kNoFfc), (std::vector<int>{0, 1, 4, 5, 14, 15}));
    EXPECT_EQ(OfferedFileTypes(kMono)[2].label, "FFC (ffc)");

    // The path stays when the new type's extension matches its last three characters.
    EXPECT_TRUE(ExtensionMatches(kTypeLut2, "/m/gamma.LuT"));
    EXPECT_TRUE(ExtensionMatches(kTypeFfcSecond, "/m/a.ffc"));
    // Only the end of the path counts, and ".lut.txt" ends in "txt".
    EXPECT_FALSE(ExtensionMatches(kTypeLut2, "/m/gamma.lut.txt"));
    EXPECT_FALSE(ExtensionMatches(kTypeStbSecond, "/m/a.stb"));
    // "pm" is shorter than three characters, and -1 names no file type.
    EXPECT_FALSE(ExtensionMatches(kTypeDpm, "pm"));
    EXPECT_FALSE(ExtensionMatches(-1, "/m/a.dpm"));

    // Firmware takes sixteen sectors starting at sector 16.
    EXPECT_EQ(FindFileType(kTypeFirmware)->target.firstSector, 16);
    EXPECT_EQ(FindFileType(kTypeFirmware)->target.sectorCount, 16);
    EXPECT_EQ(FindFileType(kTypeLut2)->target.firstSector, 4);
}

TEST(Pages, ZeroImageAndWordsPastTheEnd) {
    UploadImage zero = ZeroImage();
    zero.words[5] = 0x12345678; // the zero image's pages are zero whatever the words hold
    // The zero image spans 178 pages.
    EXPECT_EQ(zero.PageCount(), 178u);
    const PageImage zeroPage = BuildPage(zero, 0);
    EXPECT_EQ(std::count(zeroPage.begin(), zeroPage.end(), 0), 256);
    EXPECT_EQ(CalcCheckSumPage(zeroPage), 0);

    UploadImage firmware;
    firmware.code = kTypeFirmware;
    firmware.words = {0x000000FF, 0x80000001};
    const PageImage fw = BuildPage(firmware, 0);
    EXPECT_EQ(std::vector<uint8_t>(fw.begin(), fw.begin() + 9),
              (std::vector<uint8_t>{0x00, 0x00, 0x00, 0xFF, 0x01, 0x00, 0x00, 0x80, 0xFF}));
    // A firmware page past the image's words is filled with 0xFF, while a table page past its
    // words holds 0, even at an index near SIZE_MAX.
    EXPECT_EQ(BuildPage(firmware, 1000)[0], 0xFF);

    UploadImage table;
    table.code = kTypeLut1;
    table.words = {0x11223344};
    const PageImage lut = BuildPage(table, 0);
    EXPECT_EQ(std::vector<uint8_t>(lut.begin(), lut.begin() + 5),
              (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44, 0}));
    EXPECT_EQ(BuildPage(table, SIZE_MAX - 3)[0], 0);
    // 0x11+0x22+0x33+0x44 = 0xAA, so the checksum 0x56 brings the byte sum to 0x100, which is zero
    // modulo 256.
    EXPECT_EQ(CalcCheckSumPage(lut), 0x100 - 0xAA);
}

} // namespace
} // namespace tessel
