// The command language of the command terminal, without any window: raw
// register frames in hexadecimal, "help", and named commands (the console
// mnemonics of the definition document) that set or read parameters through
// the camera link's parameter storage. The terminal window and the
// command-line tool both run typed lines through CTerminalInterpreter and show
// what it writes to its output.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tessel {

class CCameraLink;

// What running one line did.
enum class TerminalLineKind {
    Empty,       // nothing typed: nothing happens
    Raw,         // a raw frame was sent (or refused for its length)
    Help,        // the list of commands was shown
    Command,     // a named command set or read its parameter
    BadArgument, // the mnemonic is known but its argument is not a value of its type
    Unknown,     // no mnemonic matches (or no parameter list)
};

struct TerminalRun {
    TerminalLineKind kind = TerminalLineKind::Empty;
    // The input line is emptied; otherwise the text stays for correction.
    bool clearInput = false;
    // The link's or the storage's result of the frame, set or read.
    int result = 0;
    // Named commands: the parameter and its mnemonic.
    std::string param;
    std::string mnemonic;
};

// A named command found in a typed line.
struct TerminalCommand {
    std::string param;    // parameter name
    std::string mnemonic; // its console mnemonic
    int32_t type = 0;     // the parameter's type (KivParamType)
    uint16_t address = 0;
    std::string argument; // the text after the mnemonic and its separator
    bool hasArgument = false;
};

class CTerminalInterpreter {
public:
    // Receives one history entry at a time (it may hold CR LF pairs and end
    // with a line break).
    using Output = std::function<void(const std::string&)>;
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // Mnemonic -> register address of the first parameter that uses it, in
    // character-code order.
    using HelpTable = std::map<std::string, uint16_t>;

    CTerminalInterpreter(CCameraLink& link, Output output);

    // Runs one typed line (raw frame, help, or named command).
    TerminalRun Run(const std::string& line);

    // The named command a line would run; nothing when no mnemonic matches.
    // A mnemonic matches when the line is the mnemonic or continues it with a
    // blank; of several matches the longest mnemonic wins, then the first
    // parameter in storage order.
    std::optional<TerminalCommand> FindCommand(const std::string& line) const;

    // Built at the first use from every parameter with a mnemonic.
    const HelpTable& Help();
    // "List of available commands:" and one "mnemonic<TAB> :<0xADDR>" line each.
    std::string HelpText();
    // Forgets the table (a camera of another model has other mnemonics).
    void Reset() { m_help.clear(); }

    // Tab completion of a typed line against the mnemonics and "help". The
    // text is extended as far as the candidates agree (a single candidate
    // gets its separator); `candidates` lists them all when there are several.
    struct Completion {
        std::string text;
        std::vector<std::string> candidates;
    };
    Completion Complete(const std::string& line);

    void SetClock(Clock clock) { m_clock = std::move(clock); }

private:
    TerminalRun runRaw(const std::string& line, size_t prefixLength);
    TerminalRun runNamed(const std::string& line);
    double elapsedMs(std::chrono::steady_clock::time_point start) const;
    void out(const std::string& text) const;

    CCameraLink& m_link;
    Output m_output;
    Clock m_clock;
    HelpTable m_help;
};

// The lines of the history entry `text`: CR LF, LF and CR end a line, and one
// line break at the very end adds no empty line. An empty text has no lines.
std::vector<std::string> HistoryLines(const std::string& text);

// The lines run before, for recall with the Up and Down keys.
class CCommandRecall {
public:
    explicit CCommandRecall(size_t capacity = 200) : m_capacity(capacity) {}

    // Remembers a line that was run (not an empty one, nor the same line twice
    // in a row) and ends any recall in progress.
    void Add(const std::string& line);
    // One line further back; `current` is the text being edited, given back
    // when Down passes the newest line. Nothing when there is nothing older.
    std::optional<std::string> Up(const std::string& current);
    // One line forward; nothing when no recall is in progress.
    std::optional<std::string> Down();
    void Clear();
    const std::deque<std::string>& Lines() const { return m_lines; }

private:
    size_t m_capacity;
    std::deque<std::string> m_lines; // oldest first
    size_t m_pos = 0;                // == size(): not recalling
    std::string m_draft;
};

} // namespace tessel
