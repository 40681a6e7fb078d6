// The fault soak: a scripted operator session through the core (connect,
// identify, read all, write a sample, save and load a register file, dump,
// upload a LUT and a DPM, read the defect map) against the in-process
// simulated camera, with a seeded random fault injected into each step.
// Every step must end in bounded time with success or a reported failure; a
// success is checked against what the camera really holds, and a failed file
// step must leave the file as it was.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tessel::soak {

enum class FaultKind {
    None,
    Drop,       // bytes lost, either way
    Corrupt,    // bytes inverted, either way
    Refuse,     // every frame refused with an error code
    Silence,    // the camera answers nothing
    Disconnect, // the cable is pulled after some bytes
    FlashBusy,  // both flash status registers stay busy
    OtherBaud,  // the camera comes back (power cycle) at another rate
    Count
};
inline constexpr size_t kFaultKindCount = static_cast<size_t>(FaultKind::Count);
const char* FaultName(FaultKind kind);

enum class Step {
    Connect,
    Identify,
    ReadAll,
    WriteSample,
    SaveFile,
    LoadFile,
    Dump,
    UploadLut,
    UploadDpm,
    ReadMap,
    Count
};
inline constexpr size_t kStepCount = static_cast<size_t>(Step::Count);
const char* StepName(Step step);

struct Tally {
    size_t tried = 0;
    size_t endedCleanly = 0;   // success or a reported failure, in bounded time, files whole
    size_t failures = 0;       // failures reported
    size_t wrongSuccesses = 0; // success reported, but the camera or the file says otherwise
    // A read that took a command or an answer corrupted on the way into
    // another valid frame: frames carry no check, so no reader can tell
    // (counted apart from the wrong successes).
    size_t corruptFramesTaken = 0;
    size_t halfWritten = 0; // a failed file step changed the file or left a stray one
    size_t overTime = 0;    // took longer than the bound
};

struct SoakOptions {
    size_t operations = 10000;
    uint64_t seed = 1;
    std::string folder; // for the session's files (must exist)
    // A step that takes longer, in wall or camera time, did not end in bounded time.
    std::chrono::milliseconds wallBound{20000};
    std::chrono::seconds cameraBound{600};
};

struct SoakReport {
    std::array<Tally, kFaultKindCount> byFault{};
    std::array<Tally, kStepCount> byStep{};
    std::vector<std::string> problems; // one line per step that did not end cleanly (first 50)
    std::chrono::milliseconds longestWall{0};
    std::chrono::milliseconds longestCamera{0};
    std::chrono::milliseconds totalWall{0};

    Tally Total() const;
    // The table per fault kind, then per step, then the problems.
    std::string Table() const;
};

SoakReport RunSoak(const SoakOptions& options);

} // namespace tessel::soak
