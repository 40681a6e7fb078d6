/*
 * Keeps one process-wide log state: a spdlog logger over a rotating file, the app name, a severity
 * threshold and the stderr debug switch. The threshold also marks whether the log is open. It is
 * -1 while closed, so the level check rejects everything without taking the mutex. KLWrite fills a
 * LogRecord with process, thread, time, source place and the formatted message. KLOwnLogOutput
 * then writes it as one line under the mutex.
 */
#include "base/Log.h"

#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/spdlog.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <sys/syscall.h>
#include <unistd.h>

namespace kl {
namespace {

struct LogState {
    std::mutex mutex;
    std::shared_ptr<spdlog::logger> logger;
    std::string appName = "Tessel";
    // Atomic so the level check can read it without the mutex.
    std::atomic<int> threshold{-1}; // -1: log closed, nothing needed
    std::atomic<bool> debugOutput{false};
};

LogState& state() {
    // Created on first use by any of the functions below.
    static LogState s;
    return s;
}

const char* baseName(const char* path) {
    // A path with no '/' is returned whole.
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

} // namespace

bool KLInitOwnLogW(const std::string& appName, const std::string& folder, int, int, int, int, int) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.appName = appName;
    try {
        // Any failure to make the folder or open the file throws and lands in the catch, which
        // leaves the log closed.
        std::filesystem::create_directories(folder);
        auto path = (std::filesystem::path(folder) / (appName + ".log")).string();
        // Rotates at 4 MiB and keeps 3 older files.
        auto sink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(path, 4 * 1024 * 1024, 3);
        s.logger = std::make_shared<spdlog::logger>(appName, sink);
        // "%v" writes the message alone, because KLOwnLogOutput already puts every record field
        // into the text.
        s.logger->set_pattern("%v");
        // Every record is written at info level, so each one reaches the file at once.
        s.logger->flush_on(spdlog::level::info);
        s.threshold = 1;
        return true;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Tessel: cannot open the log in %s: %s\n", folder.c_str(), e.what());
        s.logger.reset();
        s.threshold = -1;
        return false;
    }
}

void KLSetOwnLogSeverityThreshold(int severity, int slot) {
    auto& s = state();
    // Thresholds for other slots, or any threshold set while the log is closed, are discarded.
    if (slot == 1 && s.threshold >= 0) s.threshold = severity;
}

bool KLIsOwnLogRecordNeeded(int severity, int) {
    int t = state().threshold.load(std::memory_order_relaxed);
    // The category is not consulted: with threshold 7, severity 7 passes and 8 does not.
    return t >= 0 && severity <= t;
}

bool KLIsOpen() {
    return state().threshold >= 0;
}

std::string KLGetTimeStr() {
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t t = system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    // The millisecond part, 0..999, printed after the seconds.
    auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::array<char, 64> buf{};
    std::snprintf(buf.data(), buf.size(), "%04d-%02d-%02d %02d:%02d:%02d.%03d", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
    return buf.data();
}

std::string KLFormatV(const char* format, va_list args) {
    va_list copy;
    // A va_list is used up by one vsnprintf, so a copy measures the length and the original fills
    // the string.
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // A format error or an empty result gives an empty string.
    if (n <= 0) return {};
    std::string out(static_cast<size_t>(n), '\0');
    // size()+1 lets the terminating NUL land on the string's own terminator slot.
    std::vsnprintf(out.data(), out.size() + 1, format, args);
    return out;
}

std::string KLGetErrorStrW(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string out = KLFormatV(format, args);
    va_end(args);
    return out;
}

void KLOwnLogOutput(const LogRecord& r) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // Records that come after close or after a failed open are dropped.
    if (!s.logger) return;
    s.logger->info("{} {:>6} {:>6} {} {} {} {}:{} {} sev={} cat={} | {}", r.timeText, r.processId, r.threadId,
                   r.appName, r.tag, r.sourceFile, r.function, r.line, r.last, r.severity, r.category,
                   r.message);
}

void KLWrite(const char* file, const char* function, int line, int severity, int category, const char* format,
             ...) {
    LogRecord r;
    r.processId = static_cast<uint32_t>(getpid());
    // The kernel's thread id, not the pthread handle.
    r.threadId = static_cast<uint32_t>(syscall(SYS_gettid));
    r.timeText = KLGetTimeStr();
    r.appName = "Tessel";
    r.sourceFile = baseName(file);
    r.function = function;
    r.line = line;
    r.severity = severity;
    r.category = category;
    va_list args;
    va_start(args, format);
    r.message = KLFormatV(format, args);
    va_end(args);
    KLOwnLogOutput(r);
}

void KLCloseOwnLog() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (s.logger) s.logger->flush();
    s.logger.reset();
    s.threshold = -1;
}

void SetDebugOutputEnabled(bool enabled) {
    state().debugOutput = enabled;
}
bool DebugOutputEnabled() {
    return state().debugOutput;
}

void DebugOutput(const std::string& text) {
    if (state().debugOutput) std::fputs(text.c_str(), stderr);
    // Trailing line breaks are stripped because each record is one log line.
    if (KLIsOwnLogRecordNeeded(7, 0)) {
        std::string line = text;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        // Passed through "%s" so a '%' in the text is not read as a format.
        KLWrite("debug", "DebugOutput", 0, 7, 0, "%s", line.c_str());
    }
}

} // namespace kl
