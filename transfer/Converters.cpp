// The converters: defect and hot pixel maps, tables, firmware images,
// register lists, the DPM/HPM/STB/FFC set, and "Load File".
#include "transfer/Converters.h"

#include "base/Log.h"
#include "transfer/UploadText.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace tessel {

using namespace upload;

namespace {

// The file being converted, where its messages and notes go.
struct Source {
    // The three members are references, so a Source must not outlive the path, operator and report
    // it was built from. The converters build one per file, for the length of one conversion.
    const std::string& path;
    Operator& op;
    ConvertReport& report;

    // The file name without its folder, used at the start of journal notes.
    std::string Title() const { return std::filesystem::path(path).filename().string(); }
    std::string Where(const TextLine& line) const {
        // The result reads as the file name, then "line N", then the quoted text of that line.
        return Title() + " line " + std::to_string(line.number) + " " + Quote(line.text);
    }
    void AddNote(std::string note) const { upload::AddNote(report, std::move(note)); }
    // Shows the reason with the full path, then returns kConvertRejected (-3), so a caller can
    // return or store the result of the call directly.
    int Reject(const std::string& why) const {
        ShowFailure(op, "File <" + path + "> " + why);
        return kConvertRejected;
    }
};

// Makes a zero-filled image of the whole 11392-word sector-5 layout, with the flash target taken
// from the code's table entry. FindFileType(code) is dereferenced, so `code` must be one of 0 to
// 18.
UploadImage Sector5Image(int code) {
    UploadImage image;
    image.code = code;
    image.target = FindFileType(code)->target;
    image.words.assign(kSector5Words, 0);
    image.uploadWords = kSector5Words;
    return image;
}

// --- defect and hot pixel maps -------------------------------------------------

// Pixels are packed in column pairs (2k-1, 2k) of one row: bit 31 the even
// column, bit 30 the odd column, bits 16-28 the odd (base) column, bits 0-11
// the row. Column 0 has no pair and cannot be stored.
constexpr int64_t kMaxColumn = 0x1FFF + 1;
// Rows fill the 12-bit row field exactly. The column limit is one above 0x1FFF because an even
// column c is stored through its base c - 1, so column 8192 is stored with base 8191.
constexpr int64_t kMaxRow = 0xFFF;

// Holds back at most one pixel, so that an odd column followed directly by the next column of the
// same row can share one word. Only neighbours in input order pair up: (5,10), (7,10), (6,10)
// gives three words, while (5,10), (6,10) gives the single word 0xC005000A.
class DefectPacker {
public:
    explicit DefectPacker(std::span<uint32_t> area) : m_area(area) {}

    void Add(uint32_t column, uint32_t row) {
        if (m_pending) {
            const Pixel pending = *m_pending;
            m_pending.reset();
            // A pair needs the held pixel to be the odd base, and the new pixel to be the column
            // right after it in the same row.
            if (pending.column % 2 == 1 && pending.row == row && column == pending.column + 1) {
                Write(true, true, pending.column, row, 2);
                return;
            }
            // The held pixel cannot pair with this one, so it is written on its own and the new
            // pixel is held in its place.
            WriteAlone(pending);
        }
        m_pending = Pixel{column, row};
    }
    // The pending pixel, then the zero word that ends the map when the area has room for it.
    void Finish() {
        // A map that fills its whole area gets no terminating zero word.
        if (m_pending) WriteAlone(*m_pending);
        m_pending.reset();
        if (m_used < m_area.size()) m_area[m_used] = 0;
    }
    size_t Dropped() const { return m_dropped; }

private:
    struct Pixel {
        uint32_t column;
        uint32_t row;
    };

    // An odd column is its own base. An even column is stored through the base one to its left, so
    // column 6, row 3 gives 0x80050003. Column 0 would wrap below zero, which is why FillDefectMap
    // accepts columns from 1 only.
    void WriteAlone(Pixel p) {
        if (p.column % 2 == 1)
            Write(false, true, p.column, p.row, 1);
        else
            Write(true, false, p.column - 1, p.row, 1);
    }
    void Write(bool even, bool odd, uint32_t base, uint32_t row, size_t pixels) {
        // Once the area is full, further writes only count the pixels lost: 2 for a pair, 1 for a
        // single.
        if (m_used >= m_area.size()) {
            m_dropped += pixels;
            return;
        }
        const uint32_t word =
            (even ? 0x80000000u : 0u) | (odd ? 0x40000000u : 0u) | (base & 0x1FFFu) << 16 | (row & 0xFFFu);
        m_area[m_used++] = word;
        // The packed word is echoed to the debug output only when debug output is on or log record
        // level 7 is wanted.
        if (kl::DebugOutputEnabled() || kl::KLIsOwnLogRecordNeeded(7, 0)) {
            char line[64];
            std::snprintf(line, sizeof line, "%d,%d,%u,%u =0x%8X\n", even, odd, base, row, word);
            kl::DebugOutput(line);
        }
    }

    // A view into the caller's image words: writes land in place, so those words must outlive the
    // packer.
    std::span<uint32_t> m_area;
    // The index of the next free word in the area.
    size_t m_used = 0;
    size_t m_dropped = 0;
    std::optional<Pixel> m_pending;
};

// Packs "column,row" lines from the :Table section into words 0-127 (DPM) or 128-1151 (HPM) of the
// image. An empty section still succeeds, leaving just the terminating zero at the start of the
// area.
int FillDefectMap(std::vector<uint32_t>& words, int code, std::string_view text, const Source& src) {
    const bool hot = code == kTypeHpm;
    const WordArea area = hot ? kHpmArea : kDpmArea;
    SectionReader section(text, ":Table");
    if (!section.Found()) return src.Reject("has no <:Table> section");
    // subspan needs the image to reach the area's end; sector-5 images are 11392 words long.
    DefectPacker packer(std::span<uint32_t>(words).subspan(area.first, area.count));
    while (auto line = section.Next()) {
        const NumberPair pair = ParsePair(line->text);
        // The first line that is not a pair ends the map. It and every line after it are counted
        // as skipped: a bad line followed by 3 more adds 4.
        if (pair.count < 2) {
            size_t rest = 0;
            while (section.Next()) ++rest;
            src.report.skippedLines += 1 + rest;
            src.AddNote(src.Where(*line) + " is not a column,row pair: the table ends there" +
                        (rest ? "; " + std::to_string(rest) + " more lines are not read" : ""));
            break;
        }
        // Unlike a non-pair line, an out-of-range pixel skips only its own line, and reading goes
        // on.
        if (pair.first < 1 || pair.first > kMaxColumn || pair.second < 0 || pair.second > kMaxRow) {
            ++src.report.skippedLines;
            src.AddNote(src.Where(*line) + " is outside columns 1 to 8192 and rows 0 to 4095: skipped");
            continue;
        }
        packer.Add(static_cast<uint32_t>(pair.first), static_cast<uint32_t>(pair.second));
    }
    packer.Finish();
    if (size_t dropped = packer.Dropped()) {
        src.report.droppedEntries += dropped;
        src.AddNote(src.Title() + ": " + std::to_string(dropped) + " pixels do not fit the " +
                    (hot ? "hot" : "defect") + " pixel area of " + std::to_string(area.count) +
                    " words and are dropped");
    }
    return kConvertOk;
}

// --- tables ------------------------------------------------------------------------

struct TableSection {
    // The section name searched for first.
    std::string_view header;
    std::string_view fallback; // searched when `header` is absent
    WordArea area;
    // 0 turns the rule off. With the rule on, lines whose index is even are read, but their values
    // are not stored.
    uint32_t skipEvenAbove = 0; // lines with an even index are skipped on sensors wider than this
    // A section that is not required may be absent, or present without lines; its area then keeps
    // the zeros the image starts with.
    bool required = true;
};

bool IsIds(const CameraFacts& camera) {
    return camera.seriesTag == "_IDS";
}

// LUT images are 4096 words, or 12288 on "_IDS" cameras. FFC and STB use the whole sector-5
// layout.
size_t TableImageWords(int code, const CameraFacts& camera) {
    if (code == kTypeLut1 || code == kTypeLut2) return IsIds(camera) ? 3 * kLutWords : kLutWords;
    return kSector5Words;
}

// The sections of each table code, in the order they are filled. Codes with no list give nothing,
// so FillTables returns kConvertOk without touching the image.
std::vector<TableSection> TableSections(int code, const CameraFacts& camera) {
    switch (code) {
    case kTypeLut1:
    case kTypeLut2:
        if (IsIds(camera))
            return {{":Table_R", {}, {0, kLutWords}},
                    {":Table_G", {}, {kLutWords, kLutWords}},
                    {":Table_B", {}, {2 * kLutWords, kLutWords}}};
        return {{":Table", {}, {0, kLutWords}}};
    case kTypeFfc:
        // FFC reads :FFC_X, or :Table when that is absent, with the even-index rule above a sensor
        // width of 4096. It also reads an optional :FFC_Y, with the rule above 6000.
        return {{":FFC_X", ":Table", kFfcFirstArea, 4096}, {":FFC_Y", {}, kFfcSecondArea, 6000, false}};
    case kTypeStb:
        return {{":Table", {}, kStbFirstArea}, {":STB_fast", {}, kStbSecondArea, 0, false}};
    default:
        return {};
    }
}

// Values go one after another from the start of the area. The index is used only for the
// even-index rule. For example, on an 8192-wide sensor the FFC_X lines with indices 0, 1, 2, 3
// store only the values of indices 1 and 3, at area.first and area.first + 1.
int FillTableSection(std::vector<uint32_t>& words, const TableSection& table, std::string_view text,
                     uint32_t lineSize, const Source& src) {
    std::string_view header = table.header;
    SectionReader section(text, header);
    // The fallback is tried only when the main header is missing, never in addition to it.
    if (!section.Found() && !table.fallback.empty()) {
        header = table.fallback;
        section = SectionReader(text, header);
    }
    if (!section.Found()) {
        if (!table.required) return kConvertOk;
        // The message names both headers, even though the fallback was the last one searched.
        std::string names = "<" + std::string(table.header) + ">";
        if (!table.fallback.empty()) names += " or <" + std::string(table.fallback) + ">";
        return src.Reject("has no " + names + " section");
    }
    KLOG(2, 0, "Table: indx=%zu string<%.*s>", table.area.first, static_cast<int>(header.size()),
         header.data());
    // The even-index rule applies only to sensors strictly wider than the section's limit.
    const bool skipEven = table.skipEvenAbove != 0 && lineSize > table.skipEvenAbove;
    size_t readable = 0, stored = 0, dropped = 0;
    while (auto line = section.Next()) {
        const NumberPair pair = ParsePair(line->text);
        // Values are stored one after the other: a line left out would move
        // every later value to its neighbour's place.
        if (pair.count < 2 || !FitsWord(pair.first) || !FitsWord(pair.second))
            return src.Reject("line " + std::to_string(line->number) + " " + Quote(line->text) +
                              " is not an index,value pair of 32-bit numbers; the values after it would "
                              "be stored at the wrong places, so nothing is loaded");
        // Counted before the even-index rule and the area limit are applied, so the check below
        // fails only for a section with no pair lines at all.
        ++readable;
        if (skipEven && pair.first % 2 == 0) continue;
        // Lines beyond the area's word count are counted as dropped, never written past it.
        if (stored < table.area.count)
            words[table.area.first + stored++] = static_cast<uint32_t>(pair.second);
        else
            ++dropped;
    }
    if (readable == 0 && table.required)
        return src.Reject("has no index,value lines in its <" + std::string(header) + "> section");
    if (dropped) {
        src.report.droppedEntries += dropped;
        src.AddNote(src.Title() + " <" + std::string(header) + ">: " + std::to_string(dropped) +
                    " entries beyond the area of " + std::to_string(table.area.count) + " words are dropped");
    }
    return kConvertOk;
}

int FillTables(std::vector<uint32_t>& words, int code, std::string_view text, const CameraFacts& camera,
               const Source& src) {
    // The sections are filled in order and the first failure stops the rest. The caller then
    // returns without the image, so the partly filled words are discarded.
    for (const TableSection& table : TableSections(code, camera))
        if (int status = FillTableSection(words, table, text, camera.lineSizeLimit, src)) return status;
    return kConvertOk;
}

// --- register lists ----------------------------------------------------------------

bool IsHex(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
uint8_t HexValue(unsigned char c) {
    // This is only valid after IsHex. The OR with 0x20 folds letters to lower case: 'B' (0x42)
    // becomes 'b', which gives 11.
    return static_cast<uint8_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
}

// The two vectors always grow together, so lines[k] is the file line of bytes[k].
struct CommandBytes {
    std::vector<uint8_t> bytes;
    std::vector<size_t> lines; // the file line each byte comes from
};

// "--" skips to the next line; two hex digits give a byte; a lone hex digit is
// skipped; a character from "<" to DEL that is no hex digit is followed by
// four raw bytes, copied as they stand; everything else (blanks, line ends,
// punctuation, bytes above 0x7F) is skipped.
CommandBytes ScanCommandBytes(std::string_view text, const Source& src) {
    // Line numbers start at 1 and increase only at line breaks. That keeps `lines` non-decreasing,
    // which WholeCommandsEnd relies on.
    CommandBytes out;
    size_t line = 1;
    auto put = [&](uint8_t byte) {
        out.bytes.push_back(byte);
        out.lines.push_back(line);
    };
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        // A "--" comment skips to the line break, which the branch further down then counts.
        if (c == '-' && i + 1 < text.size() && text[i + 1] == '-') {
            i = FindLineBreak(text, i);
            continue; // the line break itself is counted below
        }
        if (IsHex(c)) {
            // "A5" gives the byte 0xA5. In "ABC", the C left over after the pair is a lone digit
            // and is skipped.
            if (i + 1 < text.size() && IsHex(static_cast<unsigned char>(text[i + 1]))) {
                put(static_cast<uint8_t>(HexValue(c) << 4 |
                                         HexValue(static_cast<unsigned char>(text[i + 1]))));
                i += 2;
            } else {
                ++i;
            }
            continue;
        }
        // The characters from '<' to 0x7F that are not hex digits act as a marker. The four bytes
        // after the marker are taken as they stand, even when they are digits, blanks or line
        // breaks.
        if (c >= '<' && c < 0x80) {
            // At least four bytes must follow the marker. Otherwise the rest of the file is
            // dropped with a note and counted as one skipped line.
            if (text.size() - i <= 4) {
                ++src.report.skippedLines;
                src.AddNote(src.Title() + " line " + std::to_string(line) +
                            ": the raw bytes at the end of the file are incomplete and left out");
                break;
            }
            // All four raw bytes are credited to the marker's line, even when a line break is
            // among them; the line count still moves on past that break.
            const size_t at = line;
            for (size_t k = 1; k <= 4; ++k) {
                out.bytes.push_back(static_cast<uint8_t>(text[i + k]));
                out.lines.push_back(at);
                // The CR of a CR LF is not counted: its LF is.
                if (SkipLineBreak(text, i + k) == i + k + 1) ++line;
            }
            i += 5;
            continue;
        }
        // Line breaks are below '<', so they reach this branch and advance the line count.
        if (const size_t next = SkipLineBreak(text, i); next != i) {
            ++line;
            i = next;
            continue;
        }
        ++i;
    }
    return out;
}

// Returns line `number`, counted from 1, without its break, or an empty view when the text has
// fewer lines. It serves only to quote a line in messages.
std::string_view LineOfText(std::string_view text, size_t number) {
    size_t start = 0;
    for (size_t n = 1; n < number; ++n) {
        const size_t end = FindLineBreak(text, start);
        if (end == text.size()) return {};
        start = SkipLineBreak(text, end);
    }
    return text.substr(start, FindLineBreak(text, start) - start);
}

// Whole commands only, each within one line; returns where the first that is
// not starts (the byte count when all are whole).
size_t WholeCommandsEnd(const CommandBytes& list) {
    size_t pos = 0;
    const size_t n = list.bytes.size();
    while (pos < n) {
        const size_t length = RegisterCommandLength(list.bytes[pos]);
        // A command stops the scan if its first byte is unknown, if it runs past the last byte, or
        // if it spans two lines. Lines never decrease, so comparing the first and last bytes of a
        // command finds any break inside it.
        if (length == 0 || length > n - pos || list.lines[pos + length - 1] != list.lines[pos]) break;
        pos += length;
    }
    return pos;
}

// Counts commands up to the first unknown byte. Given the prefix WholeCommandsEnd returns, every
// command in it is whole, so the count is exact.
size_t CountCommands(std::span<const uint8_t> bytes) {
    size_t count = 0;
    for (size_t pos = 0, length = 0; pos < bytes.size(); pos += length, ++count)
        if ((length = RegisterCommandLength(bytes[pos])) == 0) break;
    return count;
}

// A member of the DPM/HPM/STB/FFC set: the lower-case name first, then the
// upper-case one (names are case-sensitive here).
std::optional<std::string> SetMember(const std::string& base, std::string_view ext) {
    // Clearing bit 0x20 upper-cases the letters: "dpm" becomes "DPM".
    std::string upper(ext);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](char c) { return static_cast<char>(c & ~0x20); });
    // When both spellings exist, the lower-case one is used.
    for (const std::string& name : {base + std::string(ext), base + upper}) {
        std::error_code ec;
        // A file-system error counts as the file being absent, not as a failure.
        if (std::filesystem::exists(name, ec)) return name;
    }
    return std::nullopt;
}

// Logs the start of a conversion; false (status -5) when the converter has no
// image for `code`.
bool StartConversion(const char* converter, ConverterKind kind, int code, const std::string& path,
                     ConvertResult& result) {
    KLOG(2, 0, "%s: FileName<%s>", converter, path.c_str());
    const FileTypeInfo* type = FindFileType(code);
    // The code needs a table entry whose converter kind matches the caller's. ConvertTable called
    // with code 0, for example, yields -5.
    if (type && type->converter == kind) return true;
    KLOG(1, 0, "%s: no image size for file type %d", converter, code);
    result.status = kConvertNoImageSize;
    return false;
}

} // namespace

// --- converters ----------------------------------------------------------------------

ConvertResult ConvertDefectMap(int code, const std::string& path, Operator& op) {
    ConvertResult result;
    if (!StartConversion("ConvertDPM_ITT2ByteList", ConverterKind::DefectMap, code, path, result))
        return result;
    std::string text;
    // Any non-zero status from the read is returned as it is, with no image.
    if ((result.status = ReadTextFile(path, op, text))) return result;
    KLOG(2, 0, "FileLength %zu: m_nOutputLen %zu", text.size(), kSector5Words);
    UploadImage image = Sector5Image(code);
    // The engine fills in the rest of sector 5 from the camera, so only the map's own area is
    // replaced.
    image.readBack = true;
    image.supplied = code == kTypeDpm ? kDpmArea : kHpmArea;
    // The temporary Source lives until the end of this statement, long enough for FillDefectMap.
    if ((result.status = FillDefectMap(image.words, code, text, {path, op, result.report}))) return result;
    KLOG(2, 0, "ConvertDPM_ITT2ByteList <-end: m_nWriteBytes=%zu", image.uploadWords);
    result.image = std::move(image);
    return result;
}

ConvertResult ConvertTable(int code, const std::string& path, const CameraFacts& camera, Operator& op) {
    ConvertResult result;
    if (!StartConversion("ConvertLUT2ByteList", ConverterKind::Table, code, path, result)) return result;
    std::string text;
    if ((result.status = ReadTextFile(path, op, text))) return result;
    const size_t size = TableImageWords(code, camera);
    KLOG(2, 0, "FileLength %zu: m_nOutputLen %zu", text.size(), size);
    UploadImage image;
    image.code = code;
    image.target = FindFileType(code)->target;
    image.words.assign(size, 0);
    image.uploadWords = size;
    // LUT images are written whole, so they need no read-back.
    if (code == kTypeFfc || code == kTypeStb) {
        image.readBack = true;
        // Each pair of areas is one range: FFC covers words 1152 to 9343 (2 × 4096), and STB
        // covers 9344 to 11391 (2 × 1024), which ends the 11392-word layout.
        image.supplied = code == kTypeFfc ? WordArea{kFfcFirstArea.first, 2 * kFfcFirstArea.count}
                                          : WordArea{kStbFirstArea.first, 2 * kStbFirstArea.count};
    }
    if ((result.status = FillTables(image.words, code, text, camera, {path, op, result.report})))
        return result;
    result.image = std::move(image);
    return result;
}

// Checks the extension and the file size limit, then reads at most the first 1 MiB (0x40000 words
// × 4 bytes). Whatever follows in the file must be 0xFF. The words are then packed little-endian,
// and the upload length is cut to the last word that is not all ones.
ConvertResult ConvertFirmware(int code, const std::string& path, Operator& op) {
    ConvertResult result;
    if (!StartConversion("ConvertRPD2ByteList", ConverterKind::Firmware, code, path, result)) return result;
    if (!ExtensionMatches(code, path)) {
        op.Inform("File extension incorrected", "Tessel", Icon::Warning);
        result.status = kConvertWrongExtension;
        return result;
    }
    const Source src{path, op, result.report};
    uint64_t size = 0;
    if ((result.status = CheckUploadFile(path, kMaxFirmwareFileBytes, op, size))) return result;
    std::ifstream file(path, std::ios::binary);
    // A file shorter than 1 MiB is read whole, and the words past its end stay 0xFFFFFFFF.
    std::vector<char> bytes(static_cast<size_t>(std::min<uint64_t>(size, kFirmwareFileBytes)));
    if (!file || !file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
        ShowFailure(op, "File <" + path + "> can not be read");
        result.status = kConvertFileMissing;
        return result;
    }
    if (bytes.empty()) {
        result.status = src.Reject("is empty");
        return result;
    }
    // Only the first MiB fits the application area; what follows must be erased flash.
    std::vector<char> chunk(kSectorBytes);
    // The stream is left just after the first MiB. A short final read fails but still has a
    // gcount, so that partial chunk is checked too. The loop ends when nothing more is read.
    for (uint64_t offset = bytes.size();
         file.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || file.gcount() > 0;) {
        const auto got = static_cast<size_t>(file.gcount());
        const auto it = std::find_if(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got),
                                     [](char c) { return static_cast<uint8_t>(c) != 0xFF; });
        if (it != chunk.begin() + static_cast<std::ptrdiff_t>(got)) {
            // The offset is counted from the start of the file, so the message names the first
            // byte past 1 MiB that is not 0xFF.
            result.status =
                src.Reject("holds data beyond the 1 MiB firmware area (at byte " +
                           std::to_string(offset + static_cast<uint64_t>(it - chunk.begin())) + ")");
            return result;
        }
        offset += got;
    }
    UploadImage image;
    image.code = code;
    image.target = FindFileType(code)->target;
    image.words.assign(kFirmwareWords, 0xFFFFFFFFu);
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Byte i goes into word i / 4 at bit 8 × (i % 4). The bytes 01 02 03 04 give 0x04030201,
        // and a 5-byte file leaves word 1 as 0xFFFFFF05.
        const unsigned shift = 8 * (i % 4);
        uint32_t& word = image.words[i / 4];
        word = (word & ~(0xFFu << shift)) | uint32_t{static_cast<uint8_t>(bytes[i])} << shift;
    }
    const auto last =
        std::find_if(image.words.rbegin(), image.words.rend(), [](uint32_t w) { return w != ~0u; });
    if (last == image.words.rend()) {
        result.status = src.Reject("holds no firmware data: every byte is 0xFF");
        return result;
    }
    // One past the index of the last word that is not 0xFFFFFFFF, counted from word 0.
    const auto programmed = static_cast<size_t>(image.words.rend() - last);
    // Rounded up to whole 64-word pages: 65 programmed words give 128. 0x40000 is a multiple of
    // 64, so the result never exceeds the image.
    image.uploadWords = (programmed + kPageWords - 1) / kPageWords * kPageWords;
    KLOG(2, 0, "ConvertRPDm2ByteList <-end: m_nWriteData=%zu", image.uploadWords);
    result.image = std::move(image);
    return result;
}

// Neither the extension nor the model is checked here; LoadUploadFile does that before calling.
ConvertResult ConvertRegisterList(const std::string& path, Operator& op) {
    ConvertResult result;
    KLOG(2, 0, "ConvertRegs2ByteList: FileName<%s>", path.c_str());
    std::string text;
    if ((result.status = ReadTextFile(path, op, text))) return result;
    KLOG(2, 0, "FileLength %zu: m_nOutputLen %zu", text.size(), text.size() / 8);
    const Source src{path, op, result.report};
    CommandBytes list = ScanCommandBytes(text, src);
    const size_t whole = WholeCommandsEnd(list);
    // If the first command is already broken, the file is refused. Otherwise the operator may send
    // the whole commands before the broken one, and a refusal returns -8.
    if (whole < list.bytes.size()) {
        // `whole` is below the byte count here, so it indexes a real byte.
        const size_t line = list.lines[whole];
        const std::string where = "line " + std::to_string(line) + " " + Quote(LineOfText(text, line)) +
                                  " is not a whole register command";
        if (whole == 0) {
            result.status = src.Reject(where);
            return result;
        }
        const size_t commands = CountCommands(std::span(list.bytes).first(whole));
        if (!op.Ask("File <" + path + ">: " + where + ".\nSend the commands before it (" +
                    std::to_string(commands) + ") and leave out the rest?")) {
            result.status = kConvertCancelled;
            return result;
        }
        // For a register list, the dropped entries are counted in bytes, not commands.
        result.report.droppedEntries += list.bytes.size() - whole;
        src.AddNote(src.Title() + " " + where + ": it and the rest of the file (" +
                    std::to_string(list.bytes.size() - whole) + " bytes) are not sent");
        list.bytes.resize(whole);
    } else if (whole == 0) {
        result.status = src.Reject("holds no register commands");
        return result;
    }
    result.image.code = kTypeRegisterList;
    result.image.target = FindFileType(kTypeRegisterList)->target;
    result.image.commandBytes = std::move(list.bytes);
    KLOG(2, 0, "ConvertRegs2ByteList <-end: m_nWriteBytes=%zu", result.image.commandBytes.size());
    return result;
}

ConvertResult ConvertDpmFfcSet(const std::string& path, const CameraFacts& camera, Operator& op) {
    ConvertResult result;
    struct Member {
        std::string_view ext;
        int code;
        std::string_view tag;
    };
    std::vector<Member> members{
        {"dpm", kTypeDpm, "<.DPM> "}, {"hpm", kTypeHpm, "<.HPM> "}, {"stb", kTypeStb, "<.STB> "}};
    // FFC is looked for only on cameras that support it, so a missing FFC file is not reported for
    // other cameras.
    if (camera.ffcSupported) members.push_back({"ffc", kTypeFfc, "<.FFC> "});
    if (path.size() < 3) {
        ShowFailure(op, "File <" + path + "> does not exist");
        result.status = kConvertFileMissing;
        return result;
    }
    // Only the last three characters are cut, and the dot is kept: "cam.dpm" gives "cam.", then
    // "cam.dpm" or "cam.DPM" is tried for each member.
    const std::string base = path.substr(0, path.size() - 3);
    std::vector<std::pair<int, std::string>> present;
    std::string missing;
    for (const Member& m : members) {
        if (auto file = SetMember(base, m.ext))
            present.emplace_back(m.code, *file);
        else
            missing += m.tag;
    }
    if (!missing.empty()) {
        const std::string question = "Can not find files:" + missing;
        // With no member found there is nothing to send. With some found, choice 0 ("OK") goes on
        // with those, and any other answer cancels.
        if (present.empty()) {
            ShowFailure(op, question);
            result.status = kConvertFileMissing;
            return result;
        }
        if (op.Choose(question, {"OK", "Cancel"}, 1) != 0) {
            KLOG(2, 0, "Combined upload cancelled: %s", question.c_str());
            result.status = kConvertCancelled;
            return result;
        }
    }
    // One fresh image for the whole set, whichever members exist.
    UploadImage image = Sector5Image(kTypeDpmFfcSet);
    // The members are filled in the order DPM, HPM, STB, FFC, each into its own areas. The first
    // file that fails ends the load without an image.
    for (const auto& [code, file] : present) {
        const Source src{file, op, result.report};
        std::string text;
        if ((result.status = ReadTextFile(file, op, text))) return result;
        result.status = code == kTypeDpm || code == kTypeHpm
                            ? FillDefectMap(image.words, code, text, src)
                            : FillTables(image.words, code, text, camera, src);
        if (result.status) return result;
    }
    result.image = std::move(image);
    return result;
}

// An all-zero sector-5 image of 11392 words, written in full.
UploadImage ZeroImage() {
    return Sector5Image(kTypeZeroDpmFfc);
}

// No words and an upload length of 0, so only the target's sectors are erased.
UploadImage EraseOnlyImage() {
    UploadImage image;
    image.code = kTypeEraseDpmFfc;
    image.target = FindFileType(kTypeEraseDpmFfc)->target;
    return image;
}

size_t RegisterCommandLength(uint8_t first) {
    return first == 0x57 ? 7 : first == 0x52 ? 3 : 0;
}

ConvertResult LoadUploadFile(int code, const std::string& path, const CameraFacts& camera, Operator& op) {
    // The combined set skips the extension and model rules, since its members are found by the
    // set's own name.
    if (code == kTypeDpmFfcSet) return ConvertDpmFfcSet(path, camera, op);
    ConvertResult result;
    const FileTypeInfo* type = FindFileType(code);
    // A code with no table entry skips this check and reaches the "FileType undefined" branch
    // below.
    if (type && !ExtensionMatches(code, path)) {
        op.Inform("File extension incorrected", "Tessel", Icon::Warning);
        result.status = kConvertWrongExtension;
        return result;
    }
    // The browse checks the model too, but a path can also be typed in.
    if (IsModelBound(code) && !FileFitsCameraModel(path, camera.modelName)) {
        op.Inform("Incorrect camera type", "Tessel", Icon::Warning);
        result.status = kConvertWrongCamera;
        return result;
    }
    // Only the four converter kinds listed here are run. Any other kind, and a code with no entry,
    // ends with kConvertNoConverter (-7).
    switch (type ? type->converter : ConverterKind::None) {
    case ConverterKind::DefectMap:
        return ConvertDefectMap(code, path, op);
    case ConverterKind::Table:
        return ConvertTable(code, path, camera, op);
    case ConverterKind::Firmware:
        return ConvertFirmware(code, path, op);
    case ConverterKind::RegisterList:
        return ConvertRegisterList(path, op);
    default:
        op.Inform("FileType undefined", "Tessel", Icon::Warning);
        result.status = kConvertNoConverter;
        return result;
    }
}

} // namespace tessel
