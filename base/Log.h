// The program's log: one process-wide log file in the per-user folder, written
// through spdlog. A record is formatted only after KLIsOwnLogRecordNeeded says
// it is wanted, so disabled traces cost one comparison.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

namespace kl {

// Fields of one record, in the order the log writes them.
struct LogRecord {
    uint32_t processId = 0;
    uint32_t threadId = 0;
    std::string timeText;
    const char* appName = "Tessel";
    const char* tag = "\"\"";
    const char* sourceFile = "";
    const char* function = "";
    int line = 0;
    int severity = 0;
    int category = 0;
    std::string message;
    int last = -1;
};

// Opens the log file "<folder>/Tessel.log" (rotating). The trailing numbers are
// kept for the call's shape: echoToStderr, append, sync-each-record, level, flags.
bool KLInitOwnLogW(const std::string& appName, const std::string& folder, int echo = 1, int a = 0, int b = 0,
                   int c = 1, int d = 1);
// A record of `severity` is needed when severity <= the threshold set for
// `category`'s slot; slot 1 sets the general threshold.
void KLSetOwnLogSeverityThreshold(int severity, int slot);
bool KLIsOwnLogRecordNeeded(int severity, int category);
std::string KLGetTimeStr();
std::string KLGetErrorStrW(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string KLFormatV(const char* format, va_list args);
void KLOwnLogOutput(const LogRecord& record);
void KLCloseOwnLog();
bool KLIsOpen();

// Builds and writes one record; call only after the level check.
void KLWrite(const char* file, const char* function, int line, int severity, int category, const char* format,
             ...) __attribute__((format(printf, 6, 7)));

// The debug-output channel: always the log at severity 7; stderr as well when enabled.
void SetDebugOutputEnabled(bool enabled);
bool DebugOutputEnabled();
void DebugOutput(const std::string& text);

} // namespace kl

// Log one printf-style record; nothing is formatted unless the record is needed.
#define KLOG(severity, category, ...)                                                                        \
    do {                                                                                                     \
        if (::kl::KLIsOwnLogRecordNeeded((severity), (category)))                                            \
            ::kl::KLWrite(__FILE__, __func__, __LINE__, (severity), (category), __VA_ARGS__);                \
    } while (0)
