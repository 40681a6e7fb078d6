/*
 * Runs each line typed into the terminal. Run sorts a line into blank, raw hexadecimal frame,
 * "help" or named command, and every text shown goes through out() to the output callback as one
 * history entry. Named commands are found by matching the line against the command string of each
 * parameter's register binding in the link's parameter storage. The argument is then parsed
 * strictly for the parameter's type and set or read through the link. The help table is built
 * lazily from the same bindings and also feeds tab completion, so Reset is needed when the
 * parameter set changes.
 */
#include "terminal/TerminalInterpreter.h"

#include "link/CameraLink.h"
#include "model/RegisterBinding.h"
#include "model/RegisterFiles.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace tessel {

namespace {

// The attribute lets GCC and Clang check each call's arguments against its printf-style format
// string.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    va_list copy;
    va_copy(copy, args);
    // A first pass with a null buffer only measures the length. It consumes a copy because a
    // va_list cannot be reused after vsnprintf has walked it.
    const int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    // The second pass writes n characters plus the terminator into size()+1 bytes, the terminator
    // landing on the string's own null slot. A negative n (encoding error) gives an empty string.
    std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0) std::vsnprintf(out.data(), out.size() + 1, fmt, args);
    va_end(args);
    return out;
}

bool isBlank(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

std::string trimmed(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && isBlank(s[b])) ++b;
    while (e > b && isBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::vector<_KivStParam> allParams(const KivParamStorage& storage) {
    uint32_t count = 0;
    // Two-call pattern: a null buffer asks for the count, a second call fills the list. Any
    // failure yields an empty list, which callers treat as no parameters.
    if (storage.GetParametersList(nullptr, &count) != KivOk) return {};
    std::vector<_KivStParam> list(count);
    if (count && storage.GetParametersList(list.data(), &count) != KivOk) return {};
    // Trims to the count the second call reported, in case it is smaller than the first.
    list.resize(count);
    return list;
}

// A whole decimal integer (blanks around it allowed); nothing for anything
// else, so that a typing error never becomes a 0 written to the camera.
std::optional<int64_t> parseInteger(const std::string& text) {
    const std::string t = trimmed(text);
    if (t.empty()) return std::nullopt;
    // Only one leading sign is allowed, and a lone sign is refused. So " -12 " gives -12, while
    // "12a", "1.5" and "-" give nothing.
    const size_t digits = (t[0] == '-' || t[0] == '+') ? 1 : 0;
    if (digits == t.size()) return std::nullopt;
    for (size_t i = digits; i < t.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(t[i]))) return std::nullopt;
    errno = 0;
    const long long v = std::strtoll(t.c_str(), nullptr, 10);
    // Digits beyond the long long range set ERANGE and are refused rather than clamped.
    if (errno == ERANGE) return std::nullopt;
    return static_cast<int64_t>(v);
}

// A whole, finite decimal number.
std::optional<double> parseNumber(const std::string& text) {
    const std::string t = trimmed(text);
    if (t.empty()) return std::nullopt;
    // Decimal only: no hexadecimal floats, no "inf" or "nan".
    for (char c : t)
        if (!std::isdigit(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '+' && c != 'e' &&
            c != 'E')
            return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(t.c_str(), &end);
    // strtod must consume the whole text, so "1.2.3" fails at the second dot. Overflow such as
    // "1e400" and underflow such as "1e-400" set ERANGE and fail too.
    if (end != t.c_str() + t.size() || errno == ERANGE || !std::isfinite(v)) return std::nullopt;
    return v;
}

// The switch words: "on"/"off" as the echo writes them, and their usual kin.
std::optional<bool> parseSwitch(const std::string& text) {
    // Comparison is case-insensitive after trimming, so " Yes " and "ON" give true.
    const std::string t = lower(trimmed(text));
    if (t == "on" || t == "1" || t == "true" || t == "yes") return true;
    if (t == "off" || t == "0" || t == "false" || t == "no") return false;
    return std::nullopt;
}

} // namespace

std::vector<std::string> HistoryLines(const std::string& text) {
    if (text.empty()) return {};
    size_t end = text.size();
    // Only one closing break is dropped. "a\r\nb\r\n" gives "a" and "b", "a\n\n" gives "a" and an
    // empty line, and "\n" alone gives one empty line.
    if (end >= 2 && text[end - 2] == '\r' && text[end - 1] == '\n')
        end -= 2;
    else if (text[end - 1] == '\n' || text[end - 1] == '\r')
        end -= 1;
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < end; ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(std::move(line));
            line.clear();
            // A CR followed by LF ends one line, not two. The LF is skipped only while it lies
            // inside the trimmed range.
            if (c == '\r' && i + 1 < end && text[i + 1] == '\n') ++i;
        } else {
            line.push_back(c);
        }
    }
    // The last piece is always pushed, so text without a closing break keeps its final line.
    lines.push_back(std::move(line));
    return lines;
}

// ---------------------------------------------------------------------------

CTerminalInterpreter::CTerminalInterpreter(CCameraLink& link, Output output)
    : m_link(link), m_output(std::move(output)), m_clock([] { return std::chrono::steady_clock::now(); }) {}

void CTerminalInterpreter::out(const std::string& text) const {
    // Empty texts are dropped so that no empty history entry appears. Without a callback the
    // interpreter writes nothing.
    if (m_output && !text.empty()) m_output(text);
}

double CTerminalInterpreter::elapsedMs(std::chrono::steady_clock::time_point start) const {
    return std::chrono::duration<double, std::milli>(m_clock() - start).count();
}

TerminalRun CTerminalInterpreter::Run(const std::string& line) {
    if (trimmed(line).empty()) return {};
    // Prefixes are tested on the untrimmed line, so " HEX:..." and "0X..." are not raw frames and
    // go on to the named-command path.
    if (line.starts_with("HEX:") || line.starts_with("hex:")) return runRaw(line, 4);
    if (line.starts_with("0x")) return runRaw(line, 2);
    TerminalRun run;
    run.kind = TerminalLineKind::Unknown;
    // With no parameters every non-raw line, "help" included, is Unknown and nothing is echoed.
    if (m_link.ParamCount() == 0) return run; // no parameters to name
    if (lower(trimmed(line)) == "help") {
        out(HelpText()); // the typed word itself is not echoed
        run.kind = TerminalLineKind::Help;
        run.clearInput = true;
        return run;
    }
    return runNamed(line);
}

TerminalRun CTerminalInterpreter::runRaw(const std::string& line, size_t prefixLength) {
    // The typed line is echoed as its own entry, before the frame is sent.
    out(line);
    // Blanks between the digits are a reading aid ("HEX:52 60 04").
    std::string hex;
    for (char c : line.substr(prefixLength))
        if (!isBlank(c)) hex.push_back(c);
    CCameraLink::Response response{};
    uint32_t length = 0;
    // The clock is injectable through SetClock, so tests can pin the measured time. Only the send
    // itself is timed.
    const auto start = m_clock();
    const int result = m_link.SendByteCommand(hex, response, length);
    const double ms = elapsedMs(start);
    std::string text = result == 0
                           ? std::string("OK; err = 0\r\nResp = <0x")
                           : format(" ERR = %d<%X>, resp = <0x", result, static_cast<unsigned>(result));
    // Bytes are printed up to the reported length but never beyond the response array. Bytes 0x52
    // and 0x06 give "Resp = <0x5206>".
    for (uint32_t i = 0; i < length && i < response.size(); ++i) text += format("%02X", response[i]);
    text += ">";
    text += format("  Time: %fms\n", ms);
    out(text);
    TerminalRun run;
    run.kind = TerminalLineKind::Raw;
    run.clearInput = true;
    run.result = result;
    return run;
}

std::optional<TerminalCommand> CTerminalInterpreter::FindCommand(const std::string& line) const {
    std::optional<TerminalCommand> best;
    for (const _KivStParam& p : allParams(m_link)) {
        RegisterBinding b;
        if (m_link.GetLinkedData(p.name, &b, sizeof b) != KivOk) continue;
        const std::string_view cmd = b.Command();
        // A mnemonic must start the untrimmed line and be followed by the end or a blank. So "EXP"
        // matches "EXP 100" and "EXP", but not "EXPO 3".
        if (cmd.empty() || !line.starts_with(cmd)) continue;
        if (line.size() > cmd.size() && !isBlank(line[cmd.size()])) continue;
        // A later match replaces the best only when strictly longer, so on equal lengths the first
        // parameter in storage order stays.
        if (best && best->mnemonic.size() >= cmd.size()) continue;
        TerminalCommand c;
        c.param = p.name;
        c.mnemonic = std::string(cmd);
        c.type = p.type;
        c.address = b.address;
        // The argument skips exactly one separator character: "EXP 100" gives "100" and "EXP"
        // gives an empty argument.
        c.argument = line.size() > cmd.size() + 1 ? line.substr(cmd.size() + 1) : std::string();
        c.hasArgument = !trimmed(c.argument).empty();
        best = std::move(c);
    }
    return best;
}

TerminalRun CTerminalInterpreter::runNamed(const std::string& line) {
    // The echo comes before the lookup, so an unknown line is still shown in the history.
    out(line + "\r\n");
    TerminalRun run;
    run.kind = TerminalLineKind::Unknown;
    const std::optional<TerminalCommand> command = FindCommand(line);
    // An unknown line returns with clearInput false and param and mnemonic empty.
    if (!command) return run; // the text stays in the input line for correction
    run.param = command->param;
    run.mnemonic = command->mnemonic;
    const std::string& name = command->param;

    // This returns a copy of run marked BadArgument, with param and mnemonic already set and
    // clearInput false. No closing ">" is written. For example, "Bad argument <abc>: EXP expects a
    // decimal integer".
    auto badArgument = [&](const char* expected) {
        out(format("Bad argument <%s>: %s expects %s", trimmed(command->argument).c_str(),
                   command->mnemonic.c_str(), expected));
        run.kind = TerminalLineKind::BadArgument;
        return run;
    };

    switch (command->type) {
    case KivParam_Int: {
        std::optional<int64_t> value;
        // Without an argument the command reads. With one, the text must parse, otherwise nothing
        // reaches the camera.
        if (command->hasArgument && !(value = parseInteger(command->argument)))
            return badArgument("a decimal integer");
        const auto start = m_clock();
        if (value) {
            run.result = m_link.SetParamInt(name, *value, true);
        } else {
            int64_t v = 0;
            // The value read is not used here; only the result code is kept in run.
            run.result = m_link.GetParamInt(name, v);
        }
        // Only integer commands write this timing line.
        out(format("  Time: %fms\n", elapsedMs(start)));
        break;
    }
    case KivParam_Bool: {
        if (command->hasArgument) {
            const std::optional<bool> value = parseSwitch(command->argument);
            if (!value) return badArgument("on or off");
            run.result = m_link.SetParamBool(name, *value, true);
        } else {
            bool v = false;
            run.result = m_link.GetParamBool(name, v);
        }
        break;
    }
    case KivParam_Float: {
        if (command->hasArgument) {
            const std::optional<double> value = parseNumber(command->argument);
            if (!value) return badArgument("a decimal number");
            // Beyond its range a value would reach the register cut to the field.
            _KivStParam p;
            RegisterBinding b;
            // The range check runs only when both the parameter data and the binding can be
            // fetched; otherwise the value is sent unchecked. The bounds come from
            // FloatParamRange.
            if (m_link.GetParamData(name, &p) == KivOk && m_link.GetLinkedData(name, &b, sizeof b) == KivOk) {
                const auto [lo, hi] = FloatParamRange(p, b);
                if (*value < lo || *value > hi)
                    return badArgument(format("a number from %g to %g", lo, hi).c_str());
            }
            run.result = m_link.SetParamFloat(name, *value, true);
        } else {
            double v = 0;
            run.result = m_link.GetParamFloat(name, v);
        }
        break;
    }
    case KivParam_String:
        if (!command->hasArgument) {
            std::string v;
            run.result = m_link.GetParamString(name, v);
        }
        break;
    default:
        break;
    }
    // The closing ">" ends every completed command, whether the set or get call succeeded or not.
    // The code is in run.result.
    out(">\r\n");
    run.kind = TerminalLineKind::Command;
    run.clearInput = true;
    return run;
}

const CTerminalInterpreter::HelpTable& CTerminalInterpreter::Help() {
    // The table is rebuilt only while it is empty, so a camera without mnemonics rebuilds it on
    // each call.
    if (!m_help.empty()) return m_help;
    for (const _KivStParam& p : allParams(m_link)) {
        RegisterBinding b;
        if (m_link.GetLinkedData(p.name, &b, sizeof b) != KivOk || b.Command().empty()) continue;
        // std::map keeps mnemonics in character-code order, so upper-case mnemonics list before
        // lower-case ones.
        m_help.emplace(std::string(b.Command()), b.address); // the first parameter's stays
    }
    return m_help;
}

std::string CTerminalInterpreter::HelpText() {
    std::string text = "List of available commands:";
    for (const auto& [mnemonic, address] : Help())
        text += format("\r\n%s\t :<0x%04X>", mnemonic.c_str(), address);
    return text;
}

CTerminalInterpreter::Completion CTerminalInterpreter::Complete(const std::string& line) {
    Completion c{line, {}};
    if (line.empty()) return c;
    for (const auto& [mnemonic, address] : Help())
        if (mnemonic.starts_with(line)) c.candidates.push_back(mnemonic);
    // "help" is offered only when no parameter already uses that mnemonic. The list is then sorted
    // again to keep its order.
    if (std::string("help").starts_with(line) && !Help().count("help")) {
        c.candidates.push_back("help");
        std::sort(c.candidates.begin(), c.candidates.end());
    }
    if (c.candidates.empty()) return c;
    // One candidate completes fully with a trailing blank and no list. For example, "GA" becomes
    // "GAIN ".
    if (c.candidates.size() == 1) {
        c.text = c.candidates.front() + " ";
        c.candidates.clear();
        return c;
    }
    // As far as all candidates agree.
    std::string common = c.candidates.front();
    for (const std::string& s : c.candidates) {
        size_t n = 0;
        while (n < common.size() && n < s.size() && common[n] == s[n]) ++n;
        common.resize(n);
    }
    // The text grows only when the common prefix is longer than the line. With "EXPO" and "EXPT",
    // "EX" becomes "EXP" and both are listed; "EXP" stays as typed.
    if (common.size() > line.size()) c.text = common;
    return c;
}

// ---------------------------------------------------------------------------

void CCommandRecall::Add(const std::string& line) {
    // Blank lines and a repeat of the newest line are not stored. When the capacity is exceeded,
    // the oldest lines drop.
    if (!trimmed(line).empty() && (m_lines.empty() || m_lines.back() != line)) {
        m_lines.push_back(line);
        while (m_lines.size() > m_capacity) m_lines.pop_front();
    }
    // Recall ends even when the line was not stored, and the draft is discarded.
    m_pos = m_lines.size();
    m_draft.clear();
}

std::optional<std::string> CCommandRecall::Up(const std::string& current) {
    if (m_pos == 0) return std::nullopt;
    // The first Up of a recall saves the edited text as the draft. With lines a, b and "x" typed:
    // Up gives b, Up gives a, and a third Up gives nothing. Down then gives b, then "x", then
    // nothing.
    if (m_pos == m_lines.size()) m_draft = current;
    return m_lines[--m_pos];
}

std::optional<std::string> CCommandRecall::Down() {
    if (m_pos >= m_lines.size()) return std::nullopt;
    ++m_pos;
    // Stepping past the newest line hands back the saved draft instead of a stored line.
    return m_pos == m_lines.size() ? m_draft : m_lines[m_pos];
}

void CCommandRecall::Clear() {
    m_lines.clear();
    m_pos = 0;
    m_draft.clear();
}

} // namespace tessel
