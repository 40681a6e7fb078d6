// Shared pieces of tessel-cli: exit statuses, the error that ends a command,
// and what every command gets to work with.
#pragma once

#include <QJsonObject>

#include <functional>
#include <stdexcept>
#include <string>

namespace tessel::cli {

// Exit statuses; each failure class has its own so that scripts can tell them apart.
enum class Exit : int {
    Ok = 0,
    Failed = 1,       // the camera refused a command, or an operation on the camera failed
    Usage = 2,        // the command line is wrong
    NoPort = 3,       // no port given, or it cannot be opened
    NoCamera = 4,     // no camera answers, or it stopped answering
    BadFile = 5,      // a file cannot be read, written or used
    NotPermitted = 6, // the profile or a missing --yes forbids it
    Interrupted = 130,
};

// Short names of the classes, for --json output.
const char* ExitName(Exit exit);

// Ends a command: main prints "tessel-cli: <message>" and exits with `exit`.
class CliError : public std::runtime_error {
public:
    CliError(Exit exit, const std::string& message, int cameraError = -1)
        : std::runtime_error(message), m_exit(exit), m_cameraError(cameraError) {}
    Exit GetExit() const { return m_exit; }
    // The camera's error code when the camera refused (-1 otherwise).
    int CameraError() const { return m_cameraError; }

private:
    Exit m_exit;
    int m_cameraError;
};

// Text of a link or serial library result code, for error lines.
std::string ResultText(int result);

// Standard output in the two forms: text lines as a command goes, or one JSON
// object at the end.
class Printer {
public:
    // Where lines go instead of standard output and standard error (the
    // --all runner prefixes them with their port).
    using Sink = std::function<void(bool error, const std::string& line)>;

    explicit Printer(bool json, Sink sink = {}) : m_json(json), m_sink(std::move(sink)) {}
    bool Json() const { return m_json; }
    // A line of text output (dropped in JSON mode).
    void Line(const std::string& text) const;
    // A line for standard error, in both modes.
    void Error(const std::string& text) const;
    // The JSON result of the command.
    QJsonObject& Result() { return m_result; }
    // Prints the JSON result (JSON mode only).
    void Flush() const;

private:
    bool m_json;
    Sink m_sink;
    QJsonObject m_result;
};

QString Q(const std::string& text);

} // namespace tessel::cli
