/*
 * Turns exit statuses and link or serial-library result codes into text, and writes command output
 * in two modes. Printer keeps text lines out of JSON mode and sends lines and errors to a sink
 * when one is set, or else to standard output and standard error. In JSON mode the command fills
 * Result() as it runs, and Flush writes that one object at the end.
 */
#include "cli/Cli.h"

#include "cli/Progress.h"

#include "link/CameraLink.h"
#include "link/ClSerial.h"

#include <QJsonDocument>

#include <cstdio>

namespace tessel::cli {

const char* ExitName(Exit exit) {
    switch (exit) {
    case Exit::Ok:
        return "ok";
    case Exit::Failed:
        return "failed";
    case Exit::Usage:
        return "usage";
    case Exit::NoPort:
        return "no-port";
    case Exit::NoCamera:
        return "no-camera";
    case Exit::BadFile:
        return "bad-file";
    case Exit::NotPermitted:
        return "not-permitted";
    case Exit::Interrupted:
        return "interrupted";
    }
    // Reached only when `exit` holds a value that is not an enumerator, such as one cast from an
    // int; it is reported as "failed".
    return "failed";
}

std::string ResultText(int result) {
    switch (result) {
    case 0:
        return "success";
    // Link and cl codes share one switch, so their values must all differ: a duplicate case label
    // does not compile.
    case link::kRefused:
        return "refused by the camera";
    case link::kNotHeld:
        return "the camera does not hold the values written";
    case link::kNoAnswer:
        return "no answer from the camera";
    case link::kNotSendable:
        return "the value has no register form";
    case link::kBaudRateNotDetected:
        return "no baud rate found at which the camera answers";
    case link::kFailed:
        return "the port failed";
    case link::kLibraryNotLoadable:
        return "the serial library cannot be loaded";
    case link::kNoInitEntry:
        return "the serial library has no clSerialInit";
    case link::kNoReadEntry:
        return "the serial library has no clSerialRead";
    case link::kNoWriteEntry:
        return "the serial library has no clSerialWrite";
    case link::kNoCloseEntry:
        return "the serial library has no clSerialClose";
    case link::kComOpenFailed:
        return "the device cannot be opened";
    // Three separate failures in setting up a device share one message.
    case link::kComGetTimeoutsFailed:
    case link::kComSetTimeoutsFailed:
    case link::kComGetStateFailed:
        return "the device is not a serial port";
    case link::kNoLibrary:
    case link::kNoPortOpen:
        return "no port is open";
    case cl::ERR_PORT_IN_USE:
        return "the port is in use";
    case cl::ERR_INVALID_INDEX:
        return "the serial library has no such port";
    case cl::ERR_TIMEOUT:
        return "time-out";
    case cl::ERR_INVALID_REFERENCE:
        return "the port is not open";
    case cl::ERR_BAUD_RATE_NOT_SUPPORTED:
        return "baud rate not supported";
    case cl::ERR_OUT_OF_MEMORY:
        return "the serial library is out of memory";
    default:
        // Any code not listed above is shown as "error " followed by its number.
        return "error " + std::to_string(result);
    }
}

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

void Printer::Line(const std::string& text) const {
    // In JSON mode text lines are dropped before the sink is consulted, so a sink never sees them
    // either.
    if (m_json) return;
    if (m_sink) return m_sink(false, text);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
}

void Printer::Error(const std::string& text) const {
    // Errors go out in both modes; with a sink, the progress line is not cleared and nothing is
    // flushed.
    if (m_sink) return m_sink(true, text);
    ClearProgressLine();
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
}

void Printer::Flush() const {
    if (!m_json) return;
    // Each call prints the whole result again, so it belongs once, at the end of a command.
    const QByteArray bytes = QJsonDocument(m_result).toJson(QJsonDocument::Indented);
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

} // namespace tessel::cli
