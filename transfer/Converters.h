// Upload file converters: the file types the Download Terminal offers, how the
// operator's file is chosen and checked, and the converters that turn a file
// into the image the flash programming engine writes.
//
// API NOTE FOR THE TRANSFER ENGINE
// --------------------------------
// LoadUploadFile(code, path, camera, op) is "Load File": it applies the file
// rules and runs the converter. On status 0 the result's `image` is ready:
//
//   image.code         the type code of the transfer (18 for the combined set).
//   image.target       which flash (parameter / configuration "EPCS" / register
//                      commands / none) and which 64 KiB sectors to erase:
//                      firstSector .. firstSector + sectorCount - 1.
//   image.words        the image, one 32-bit host integer per word; words.size()
//                      is the allocated length. Word k belongs at byte address
//                      firstSector * 0x10000 + 4 * k of that flash.
//   image.uploadWords  how many words, from word 0, to write: always a whole
//                      number of 64-word pages, never more than words.size().
//   image.commandBytes register lists (code 15) only: the command bytes, whole
//                      frames only (0x57 + 6 bytes = write, 0x52 + 2 = read);
//                      RegisterCommandLength() gives each frame's length.
//   image.readBack     sector-5 uploads of one table (codes 0, 1, 2, 6): the
//                      words outside `supplied` must be read back from the
//                      camera into the image before the sector is erased
//                      (flat-field areas of a camera without that table are
//                      left zero).
//
// Pages: BuildPage(image, firstWord) gives the 256 bytes of the page that
// starts at `firstWord` (each word most significant byte first; every byte
// bit-reversed for firmware, codes 13 and 14; all zero for code 17), and
// CalcCheckSumPage() its checksum byte. The page number for the program
// command is firstWord / 64.
//
// What each image holds:
//   0 DPM, 1 HPM, 2 FFC, 6 STB, 17 zero, 18 DPM/HPM/STB/FFC set: the 11392-word
//     sector-5 layout below (178 pages), uploadWords 11392, parameter flash
//     sector 5. Areas a file does not supply are zero in the image.
//   4 LUT1, 5 LUT2: 4096 words (12288 for "_IDS" cameras: red, green, blue at
//     0, 4096, 8192), parameter flash sector 3 or 4.
//   13, 14 firmware: 0x40000 words initialised to 0xFFFFFFFF; file bytes
//     4k..4k+3 form word k as b0 | b1 << 8 | b2 << 16 | b3 << 24 (the word
//     order the camera has always been given, so page byte 4k + j is file
//     byte 4k + 3 - j, bit-reversed); uploadWords is rounded up to
//     whole pages; configuration flash sectors 16 to 31 (code 13: no target).
//   15 register list: commandBytes only, no flash.
//   16 erase only: no words, uploadWords 0, sector 5 is erased and nothing is
//     written (the engine must not take the empty image as "already done").
//
// Messages and questions go to the Operator given; notes that belong in the
// journal (dropped entries, skipped lines) come back in `report.notes`, one
// line each without a line end. The engine clears the journal when a
// transfer starts, so it should append them after that.
#pragma once

#include "base/Operator.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessel {

// The option dialogs have a CameraFacts of their own (dialogs/OptionDialog.h).
// This one lives in tessel::upload so that the two classes never share a
// name in one program (their inline members would be merged at link time);
// the transfer code names it plainly through the using-declaration below.
namespace upload {

// What the converters need to know of the connected camera; the caller fills
// it from the camera link's identification.
struct CameraFacts {
    std::string modelName;          // "Incorrect camera type" rule (codes 13, 14, 15)
    int modelIndex = 7;             // for the caller's messages; no converter depends on it
    std::string seriesTag = "_QP_"; // "_IDS": three lookup tables per file
    bool color = false;             // for the caller's messages; no converter depends on it
    uint32_t lineSizeLimit = 648;   // sensor width: the wide-sensor rules of the flat-field tables
    uint32_t frameSizeLimit = 488;
    bool ffcSupported = false; // "FFC_X_supported" or "FFC_Y_supported" is non-zero
};

} // namespace upload
using upload::CameraFacts;

// --- file type codes ---------------------------------------------------------

enum FileTypeCode : int {
    kTypeDpm = 0,
    kTypeHpm = 1,
    kTypeFfc = 2,
    kTypeFfcSecond = 3, // internal: the second flat-field table
    kTypeLut1 = 4,
    kTypeLut2 = 5,
    kTypeStb = 6,
    kTypeStbSecond = 7, // internal: the second STB table
    kTypeGev = 8,
    kTypeXml = 9,
    kTypeMem0 = 10,
    kTypeMem1 = 11,
    kTypeMem2 = 12,
    kTypeFirmwareOther = 13, // converted, but no transfer target
    kTypeFirmware = 14,
    kTypeRegisterList = 15,
    kTypeEraseDpmFfc = 16,
    kTypeZeroDpmFfc = 17,
    kTypeDpmFfcSet = 18,
};
inline constexpr int kFileTypeCount = 19;

enum class FlashKind { None, Parameter, Configuration, RegisterCommands };

struct FlashTarget {
    FlashKind flash = FlashKind::None;
    int firstSector = 0;
    int sectorCount = 0;
};

enum class ConverterKind { None, DefectMap, Table, Firmware, RegisterList, Zero, EraseOnly, Combined };

struct FileTypeInfo {
    int code;
    std::string_view extension;    // compared with a path's last three characters
    std::string_view listLabel;    // "File Type:" entry; empty when not offered
    std::string_view browseFilter; // "Label(*.ext)|*.ext||"; empty: "FileType undefined"
    ConverterKind converter;
    FlashTarget target;
};

// The entry of `code`; nullptr outside 0 to 18.
const FileTypeInfo* FindFileType(int code);

struct OfferedType {
    int code;
    std::string_view label;
};
// The "File Type:" list in its order: DPM, HPM, FFC (when supported), LUT1,
// LUT2, application firmware, factory space.
std::vector<OfferedType> OfferedFileTypes(const CameraFacts& camera);

// --- choosing the file ---------------------------------------------------------

// The path's last three characters equal the code's extension, ignoring case.
// Also the rule for keeping the path when the "File Type:" selection changes.
bool ExtensionMatches(int code, std::string_view path);
// Firmware and register lists (codes 13, 14, 15) belong to one camera model.
bool IsModelBound(int code);
// The file title (name without folder) holds the model name's first three
// characters and the six that start at its fifth.
bool FileFitsCameraModel(std::string_view path, std::string_view modelName);
// The "..." button: a file-open dialog with the code's filter. Nothing when
// cancelled, for "FileType undefined" and, for codes 13 to 15, "Incorrect
// camera type".
std::optional<std::string> ChooseUploadFile(int code, const CameraFacts& camera, Operator& op);
// A browse filter in the operator interface's form: "DPM (*.dpm)".
std::string OperatorFilter(std::string_view browseFilter);

// --- upload images -----------------------------------------------------------

inline constexpr size_t kPageWords = 64;
inline constexpr size_t kPageBytes = 256;
inline constexpr uint32_t kSectorBytes = 0x10000;

// One area of an image, in words.
struct WordArea {
    size_t first = 0;
    size_t count = 0;
};

// The parameter flash sector-5 layout (byte address 0x50000 + 4 * word).
inline constexpr size_t kSector5Words = 11392;
inline constexpr WordArea kDpmArea{0, 128};
inline constexpr WordArea kHpmArea{128, 1024};
inline constexpr WordArea kFfcFirstArea{1152, 4096};
inline constexpr WordArea kFfcSecondArea{5248, 4096};
inline constexpr WordArea kStbFirstArea{9344, 1024};
inline constexpr WordArea kStbSecondArea{10368, 1024};

inline constexpr size_t kLutWords = 4096;
inline constexpr size_t kFirmwareWords = 0x40000;
inline constexpr size_t kFirmwareFileBytes = kFirmwareWords * 4;

struct UploadImage {
    int code = -1;
    FlashTarget target;
    std::vector<uint32_t> words;
    size_t uploadWords = 0;
    std::vector<uint8_t> commandBytes;
    bool readBack = false;
    WordArea supplied; // with readBack: the words the file supplies

    // Words to write, or command bytes for a register list.
    size_t UploadLength() const { return code == kTypeRegisterList ? commandBytes.size() : uploadWords; }
    size_t PageCount() const { return (uploadWords + kPageWords - 1) / kPageWords; }
};

// Conversion results: 0 is success; -1 and -5 keep the numbers the window
// has always used.
enum ConvertStatus : int {
    kConvertOk = 0,
    kConvertFileMissing = -1,    // cannot be opened or read
    kConvertRejected = -3,       // content unusable: shown to the operator
    kConvertTooLarge = -4,       // larger than any file of its type can be
    kConvertNoImageSize = -5,    // a code the table converter has no size for
    kConvertWrongExtension = -6, // "File extension incorrected"
    kConvertNoConverter = -7,    // a type without converter: "FileType undefined"
    kConvertCancelled = -8,      // the operator cancelled the load
    kConvertWrongCamera = -9,    // "Incorrect camera type"
};

// What a successful conversion left out, for the journal.
struct ConvertReport {
    // Entries beyond their area's end, not written: table lines, pixels of a
    // defect map, or, for a register list, the bytes from the first line that
    // is no whole command on (sent only after the operator agreed).
    size_t droppedEntries = 0;
    // Lines of a defect map that could not be used: unreadable, pixels outside
    // the map's columns and rows, the lines after the map's end. (A table
    // stores its values in file order, so an unusable table line refuses the
    // whole file instead.)
    size_t skippedLines = 0;
    std::vector<std::string> notes; // at most 20
};

struct ConvertResult {
    int status = kConvertOk;
    UploadImage image;
    ConvertReport report;
    bool Ok() const { return status == kConvertOk; }
};

// --- converters ----------------------------------------------------------------

// "Load File": the combined set for code 18 (with its "Can not find files:"
// question); for every other code the extension rule, then the converter.
ConvertResult LoadUploadFile(int code, const std::string& path, const CameraFacts& camera, Operator& op);

// Defect or hot pixel map (codes 0, 1).
ConvertResult ConvertDefectMap(int code, const std::string& path, Operator& op);
// Lookup, flat-field and STB tables (codes 2, 4, 5, 6).
ConvertResult ConvertTable(int code, const std::string& path, const CameraFacts& camera, Operator& op);
// Firmware image (codes 13, 14).
ConvertResult ConvertFirmware(int code, const std::string& path, Operator& op);
// Register list (code 15).
ConvertResult ConvertRegisterList(const std::string& path, Operator& op);
// The DPM/HPM/STB/FFC set named by `path` without its last three characters (code 18).
ConvertResult ConvertDpmFfcSet(const std::string& path, const CameraFacts& camera, Operator& op);
// "Zero DPM-FFC" (code 17) and "Erase DPM-FFC" (code 16).
UploadImage ZeroImage();
UploadImage EraseOnlyImage();

// The length of the register command that starts with `first`: 7 for a write,
// 3 for a read, 0 for anything else.
size_t RegisterCommandLength(uint8_t first);

// --- pages ---------------------------------------------------------------------

using PageImage = std::array<uint8_t, kPageBytes>;

// Bit 0 becomes bit 7, and so on.
uint8_t ReverseBits(uint8_t byte);
// The 64 words from `firstWord` as they go into the flash page. Words past the
// image's end read as erased flash (0xFFFFFFFF) for firmware and 0 otherwise.
PageImage BuildPage(const UploadImage& image, size_t firstWord);
// The byte that makes the page bytes plus itself add up to 0 modulo 256.
uint8_t CalcCheckSumPage(std::span<const uint8_t> page);

} // namespace tessel
