/*
 * Checks and reads upload files, and provides the line, section and number parsing that the
 * converters share, as well as collecting journal notes. ReadTextFile first runs CheckUploadFile
 * for existence, type and size, then reads the whole text. SectionReader walks lines with
 * FindLineBreak and SkipLineBreak, treating LF, CR LF and a lone CR alike. ParsePair builds on
 * ReadNumber, and FitsWord, Quote and AddNote shape the values and notes that converters report.
 */
#include "transfer/UploadText.h"

#include "base/Log.h"

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>

namespace tessel::upload {

namespace fs = std::filesystem;

// Every failure goes both to the log at level 1 and to the operator as an error message.
void ShowFailure(Operator& op, const std::string& text) {
    KLOG(1, 0, "%s", text.c_str());
    op.Inform(text, "Tessel", Icon::Error);
}

int CheckUploadFile(const std::string& path, uint64_t limit, Operator& op, uint64_t& size) {
    std::error_code ec;
    const auto status = fs::status(path, ec);
    // An empty path, a status error or a missing path all count as a missing file.
    if (path.empty() || ec || !fs::exists(status)) {
        ShowFailure(op, "File <" + path + "> does not exist");
        return kConvertFileMissing;
    }
    if (!fs::is_regular_file(status)) {
        ShowFailure(op, "File <" + path + "> is not a file that can be read");
        return kConvertFileMissing;
    }
    size = fs::file_size(path, ec);
    if (ec) {
        ShowFailure(op, "File <" + path + "> can not be read");
        return kConvertFileMissing;
    }
    // A file of exactly the limit passes; one byte more is refused before anything is read.
    if (size > limit) {
        ShowFailure(op, "File <" + path + "> is too large: " + std::to_string(size) +
                            " bytes, a file of this type holds at most " + std::to_string(limit) + " bytes");
        return kConvertTooLarge;
    }
    return kConvertOk;
}

int ReadTextFile(const std::string& path, Operator& op, std::string& text) {
    uint64_t size = 0;
    if (int status = CheckUploadFile(path, kMaxTextFileBytes, op, size)) return status;
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        ShowFailure(op, "File <" + path + "> can not be read");
        return kConvertFileMissing;
    }
    // The size read before bounds the buffer even if the file grows meanwhile.
    text.assign(static_cast<size_t>(size), '\0');
    file.read(text.data(), static_cast<std::streamsize>(size));
    // Shrinks the text to what was actually read, in case the file got shorter after its size was
    // taken.
    text.resize(static_cast<size_t>(file.gcount()));
    if (text.empty()) {
        ShowFailure(op, "File <" + path + "> is empty");
        return kConvertRejected;
    }
    if (text.find('\0') != std::string::npos) {
        ShowFailure(op, "File <" + path + "> is not a text file");
        return kConvertRejected;
    }
    // The byte order mark is removed after the empty check, so a file holding only the mark
    // returns success with empty text.
    if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
    return kConvertOk;
}

namespace {

bool IsBlank(char c) {
    // LF is not a blank, because lines are already split at their breaks before trimming.
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// One "%d": blanks, an optional sign, at least one digit.
std::optional<int64_t> ReadNumber(std::string_view& s) {
    size_t i = 0;
    while (i < s.size() && IsBlank(s[i])) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    // With no digit after the optional sign, s is left unconsumed and no value is returned.
    if (i >= s.size() || !IsDigit(s[i])) return std::nullopt;
    constexpr int64_t kClamp = 1'000'000'000'000; // beyond every range checked
    int64_t value = 0;
    // Once the value reaches kClamp it stays there, so long digit runs cannot overflow; a negative
    // sign is applied after the digits.
    for (; i < s.size() && IsDigit(s[i]); ++i) value = value >= kClamp ? kClamp : value * 10 + (s[i] - '0');
    s.remove_prefix(i);
    return negative ? -value : value;
}

} // namespace

size_t FindLineBreak(std::string_view text, size_t from) {
    // find_first_of returns npos when no break is found; min turns that into text.size().
    return std::min(text.find_first_of("\r\n", from), text.size());
}

size_t SkipLineBreak(std::string_view text, size_t at) {
    if (at >= text.size()) return at;
    // CR LF is stepped over as one break, so it counts as a single line.
    if (text[at] == '\r') return at + 1 < text.size() && text[at + 1] == '\n' ? at + 2 : at + 1;
    return text[at] == '\n' ? at + 1 : at;
}

SectionReader::SectionReader(std::string_view text, std::string_view header) : m_text(text) {
    // The header may occur anywhere, even in the middle of a line; reading starts on the line
    // after the one that holds it.
    const size_t at = text.find(header);
    if (at == std::string_view::npos) return;
    m_found = true;
    m_pos = SkipLineBreak(text, FindLineBreak(text, at));
    m_line = 1;
    for (size_t i = FindLineBreak(text, 0); i < m_pos; i = FindLineBreak(text, SkipLineBreak(text, i)))
        ++m_line;
}

std::optional<TextLine> SectionReader::Next() {
    while (m_found && m_pos < m_text.size()) {
        const size_t end = FindLineBreak(m_text, m_pos);
        const std::string_view line = Trim(m_text.substr(m_pos, end - m_pos));
        const size_t number = m_line;
        m_pos = SkipLineBreak(m_text, end);
        ++m_line;
        // A line starting with ":" ends the section for good: m_pos jumps to the end, so later
        // calls also return nothing.
        if (line.starts_with(':')) {
            m_pos = m_text.size();
            return std::nullopt;
        }
        // Skipped lines still advance m_line, so the numbers returned stay true to the file.
        if (line.empty() || line.starts_with("--")) continue;
        return TextLine{number, line};
    }
    return std::nullopt;
}

NumberPair ParsePair(std::string_view line) {
    NumberPair pair;
    auto first = ReadNumber(line);
    if (!first) return pair;
    pair.count = 1;
    pair.first = *first;
    while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);
    // Without a comma only one number counts, so "5 6" gives count 1.
    if (!line.starts_with(',')) return pair;
    line.remove_prefix(1);
    auto second = ReadNumber(line);
    if (!second) return pair;
    pair.count = 2;
    pair.second = *second;
    return pair;
}

bool FitsWord(int64_t value) {
    // Accepts -2147483648 through 4294967295, so both signed and unsigned 32-bit writings pass.
    return value >= INT32_MIN && value <= int64_t{UINT32_MAX};
}

std::string Quote(std::string_view line) {
    constexpr size_t kShown = 40;
    std::string out = "<";
    for (size_t i = 0; i < line.size() && i < kShown; ++i) {
        const auto c = static_cast<unsigned char>(line[i]);
        // Only printable ASCII is shown; other bytes become "?".
        out += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
    }
    if (line.size() > kShown) out += "...";
    return out + ">";
}

void AddNote(ConvertReport& report, std::string note) {
    constexpr size_t kMaxNotes = 20;
    // The first 19 notes are kept and logged, the 20th slot holds the marker, and every later note
    // is dropped.
    if (report.notes.size() + 1 < kMaxNotes) {
        KLOG(2, 0, "%s", note.c_str());
        report.notes.push_back(std::move(note));
    } else if (report.notes.size() + 1 == kMaxNotes) {
        report.notes.push_back("(further notes are left out)");
    }
}

} // namespace tessel::upload
