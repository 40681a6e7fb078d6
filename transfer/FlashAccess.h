// What the flash transfer and the defect map read-back say to the camera: the
// flash registers, the frames that drive them, the transaction on the bulk
// channel (WriteCL2/ReadCL2) that returns the camera's answer, and the waits
// between status reads.
#pragma once

#include "link/CameraLink.h"
#include "link/LinkClock.h"
#include "link/WaitIndicator.h"
#include "model/RegisterFiles.h"

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace tessel::flash {

// Registers (addresses of the camera definition document).
inline constexpr uint16_t kFwMajorVer = 0x6004;
inline constexpr uint16_t kSupervisorMode = kSupervisorRegister; // the one the register files write
inline constexpr uint16_t kParamFlashControl = 0x6040;
inline constexpr uint16_t kParamFlashData = 0x6044;
inline constexpr uint16_t kParamFlashStatus = 0x6048;
inline constexpr uint16_t kEpcsFlashControl = 0x6050;
inline constexpr uint16_t kEpcsFlashStatus = 0x6058;
inline constexpr uint16_t kRuConfig = 0x605C;

inline constexpr uint32_t kSupervisorCode = kSupervisorAccessCode;
inline constexpr uint32_t kRuReload = 0x000000A5;

// Flash commands: the top byte of a control value.
inline constexpr uint8_t kErase = 0x01;   // sector in bits 16..23
inline constexpr uint8_t kProgram = 0x03; // 256-byte page at the byte address
inline constexpr uint8_t kRead = 0x04;    // word at the byte address into the data register

inline constexpr uint8_t kBulkFrameCode = 0x59;
inline constexpr size_t kBulkFrameSize = 260;

// Status results of SendRawCommand/SendRawCommand2 for a flash status read.
inline constexpr int kStatusReady = 0;
inline constexpr int kStatusBusy = 7;

// The sector-5 area ("DPM-FFC") in the parameter flash.
inline constexpr uint32_t kSector5Base = 0x50000;
inline constexpr uint32_t kSector5End = 0x5B200;

using Frame3 = std::array<uint8_t, 3>;
using Frame7 = std::array<uint8_t, 7>;
Frame3 ReadFrame(uint16_t address);
Frame7 WriteFrame(uint16_t address, uint32_t value);
// A control value: command byte and 24-bit byte address.
inline uint32_t Control(uint8_t command, uint32_t address) {
    return uint32_t{command} << 24 | (address & 0xFFFFFF);
}
// The four data bytes of a read answer (positions 1 to 4), first byte most significant.
uint32_t DataWord(std::span<const uint8_t> response);

// The surroundings of a long camera operation: the clock its waits run on (a
// test gives the simulated camera's), the wait indicator and a way to change
// the indicator's text while it is up.
struct Hooks {
    LinkClock* clock = nullptr;    // nullptr: the real clock
    WaitIndicator* wait = nullptr; // nullptr: none
    std::function<void(const std::string&)> waitText;

    LinkClock& Clock() const { return clock ? *clock : DefaultLinkClock(); }
    WaitIndicator& Wait() const { return wait ? *wait : NullWaitIndicatorInstance(); }
    void SetWaitText(const std::string& text) const {
        if (waitText) waitText(text);
    }
    // Sleeps on the clock, letting the indicator move while it waits.
    void Sleep(uint32_t ms) const;
};

// Reads a flash status register until the flash is not busy, sleeping
// `periodMs` before each read. The status result: 0, the error bits of the
// flash's last operation, a failure of the read, or kStatusBusy when the flash
// is still busy after `limitMs` on the hooks' clock or `maxReads` reads (0: no
// read limit).
int WaitFlashStatus(CCameraLink& link, uint16_t statusRegister, uint32_t periodMs, uint32_t limitMs,
                    int maxReads, const Hooks& hooks);

// Waits for a flash that an interrupted operation may have left busy (it
// refuses every command until the operation ends): one status read, then one
// every kReadyPollMs for at most kReadyLimitMs. 0 when the flash is ready (the
// error bits of that earlier operation are not the caller's), kStatusBusy when
// it stays busy, or the failure of the read.
inline constexpr uint32_t kReadyPollMs = 100;
inline constexpr uint32_t kReadyLimitMs = 20000; // a sector erase ends within this
int WaitFlashReady(CCameraLink& link, uint16_t statusRegister, const Hooks& hooks);

// A read answer carries no checksum, and a byte changed on the line gives
// another valid word: a word counts as read only when two reads in a row give
// it (reads further apart can be changed alike by a disturbance that repeats).
// Calls `read` at most `maxReads` times; 0, the first failing read's result, or
// kReadsDisagree.
inline constexpr int kReadsDisagree = 0x10000;
int ReadAgreed(const std::function<int(uint32_t&)>& read, uint32_t& word, int maxReads = 4);

// One transaction on the bulk channel: writes `frame` with WriteCL2, waits
// `waitMs`, reads the answer with ReadCL2. Returns 0 when acknowledged (for a
// read frame the data are in response[1..4]), 15 after a refusal (the
// camera's error code in response[1]), or the transport's code. `length`
// receives the number of answer bytes.
int BulkTransact(CCameraLink& link, std::span<const uint8_t> frame, CCameraLink::Response& response,
                 uint32_t& length, uint32_t waitMs, const Hooks& hooks);

} // namespace tessel::flash
