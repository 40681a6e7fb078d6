// Reading upload files and the text rules the converters share: size limits,
// sections, "index,value" lines, journal notes. Internal to transfer/.
#pragma once

#include "base/Operator.h"
#include "transfer/Converters.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessel::upload {

// No text upload file comes near this (a three-colour table with comments is
// a few hundred KiB); larger files are refused before anything is read.
inline constexpr uint64_t kMaxTextFileBytes = 8u << 20;
// Raw programming data of the largest configuration flash; only the first
// MiB may hold data, the rest must be erased (0xFF).
inline constexpr uint64_t kMaxFirmwareFileBytes = 16u << 20;

// "File <path> does not exist" and the other opening failures, shown to the
// operator. Returns 0 and the file's size, or the status to return.
int CheckUploadFile(const std::string& path, uint64_t limit, Operator& op, uint64_t& size);
// The whole text file, without a leading UTF-8 byte order mark. Empty files
// and files with NUL bytes (binary, UTF-16) are refused with a message.
int ReadTextFile(const std::string& path, Operator& op, std::string& text);

void ShowFailure(Operator& op, const std::string& text);

// Lines end with LF, CR LF or a CR alone (as old Mac editors save them).
// The first line break at or after `from` (text.size() when there is none).
size_t FindLineBreak(std::string_view text, size_t from);
// Where the line after the break at `at` starts: past both bytes of a CR LF,
// past one byte of a lone CR or LF; `at` itself when no break is there.
size_t SkipLineBreak(std::string_view text, size_t at);

struct TextLine {
    size_t number = 0;     // 1-based line number in the file
    std::string_view text; // without line end and surrounding blanks
};

// A section: the lines after the line holding the first occurrence of the
// header anywhere in the file, up to a line beginning with ":" or the end of
// the file. Lines beginning with "--" and blank lines are passed over.
class SectionReader {
public:
    SectionReader(std::string_view text, std::string_view header);
    bool Found() const { return m_found; }
    std::optional<TextLine> Next();

private:
    std::string_view m_text;
    size_t m_pos = 0;
    size_t m_line = 0;
    bool m_found = false;
};

// Up to two numbers read like "%d,%d" (blanks before the comma allowed);
// `count` says how many were read. Values are exact up to 12 digits; longer
// numbers are clamped and never fit a range check.
struct NumberPair {
    int count = 0;
    int64_t first = 0;
    int64_t second = 0;
};
NumberPair ParsePair(std::string_view line);
// A table value: a signed or unsigned 32-bit number.
bool FitsWord(int64_t value);

// A line as it is quoted in a note: at most 40 characters, unprintable bytes as "?".
std::string Quote(std::string_view line);
// Adds a journal note; after a screenful one line says that the rest are left out.
void AddNote(ConvertReport& report, std::string note);

} // namespace tessel::upload
