/*
 * Builds the 3-byte read and 7-byte write frames for camera registers, decodes the data word of a
 * read answer, and runs the status waits and bulk-channel transactions that the flash transfer is
 * built on. The waits poll a status register with SendRawCommand2 until it stops reporting
 * kStatusBusy, and measure time on the Hooks clock so that a test clock can drive them.
 * BulkTransact writes a frame, reads one answer byte and then reads either the four data bytes or
 * the bytes that follow a refusal. ReadAgreed wraps any word read so that two equal results in a
 * row are required.
 */
#include "transfer/FlashAccess.h"

#include "base/Log.h"

#include <algorithm>
#include <chrono>

namespace tessel::flash {

namespace {
// Bytes read after a refusal: the camera's error code is the last of them.
constexpr int kRefusalDrain = 16;
} // namespace

Frame3 ReadFrame(uint16_t address) {
    // The address goes most significant byte first: 0x6048 gives {kReadCode, 0x60, 0x48}.
    return {link::kReadCode, static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address)};
}

Frame7 WriteFrame(uint16_t address, uint32_t value) {
    // The value follows the address big-endian, so WriteFrame(0x6040, 0x01050000) gives the code,
    // then 0x60 0x40 01 05 00 00.
    return {link::kWriteCode,
            static_cast<uint8_t>(address >> 8),
            static_cast<uint8_t>(address),
            static_cast<uint8_t>(value >> 24),
            static_cast<uint8_t>(value >> 16),
            static_cast<uint8_t>(value >> 8),
            static_cast<uint8_t>(value)};
}

uint32_t DataWord(std::span<const uint8_t> response) {
    // A short answer yields 0 instead of reading past its end.
    if (response.size() < 5) return 0;
    return uint32_t{response[1]} << 24 | uint32_t{response[2]} << 16 | uint32_t{response[3]} << 8 |
           response[4];
}

int WaitFlashStatus(CCameraLink& link, uint16_t statusRegister, uint32_t periodMs, uint32_t limitMs,
                    int maxReads, const Hooks& hooks) {
    LinkClock& clock = hooks.Clock();
    const auto start = clock.Now();
    const Frame3 frame = ReadFrame(statusRegister);
    for (int reads = 1;; ++reads) {
        if (periodMs) hooks.Sleep(periodMs);
        const int result = link.SendRawCommand2(frame);
        if (result != kStatusBusy) return result;
        // Both limits are checked only after a busy read, so at least one read is made even when
        // limitMs is 0.
        if (clock.Now() - start >= std::chrono::milliseconds(limitMs) || (maxReads && reads >= maxReads)) {
            KLOG(1, 0, "Flash status 0x%04X still busy after %d reads", statusRegister, reads);
            return kStatusBusy;
        }
    }
}

int WaitFlashReady(CCameraLink& link, uint16_t statusRegister, const Hooks& hooks) {
    int result = link.SendRawCommand2(ReadFrame(statusRegister));
    if (result == kStatusBusy)
        result = WaitFlashStatus(link, statusRegister, kReadyPollMs, kReadyLimitMs, 0, hooks);
    // Error bits left by an earlier operation become 0 here; every other result passes through
    // unchanged.
    return result == link::kFlashStatusBit1 || result == link::kFlashStatusBit2 ? 0 : result;
}

int ReadAgreed(const std::function<int(uint32_t&)>& read, uint32_t& word, int maxReads) {
    uint32_t previous = 0;
    for (int n = 0; n < maxReads; ++n) {
        if (const int result = read(word)) return result;
        // Agreement counts only with the read just before: A, B, B returns B after three reads,
        // while A, B, A, B with maxReads 4 returns kReadsDisagree.
        if (n > 0 && word == previous) return 0;
        previous = word;
    }
    return kReadsDisagree;
}

void Hooks::Sleep(uint32_t ms) const {
    LinkClock& c = Clock();
    const auto deadline = c.Now() + std::chrono::milliseconds(ms);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - c.Now());
        if (left.count() <= 0) break;
        // Sleeps in slices no longer than the keep-alive period so that KeepAlive runs between
        // them.
        c.SleepFor(std::min(
            left, std::chrono::duration_cast<std::chrono::milliseconds>(WaitIndicator::kKeepAlivePeriod)));
        Wait().KeepAlive();
    }
}

int BulkTransact(CCameraLink& link, std::span<const uint8_t> frame, CCameraLink::Response& response,
                 uint32_t& length, uint32_t waitMs, const Hooks& hooks) {
    // Zeroed first, so a caller sees an empty answer on any early return.
    response.fill(0);
    length = 0;
    if (frame.empty()) return link::kFailed;
    uint32_t count = static_cast<uint32_t>(frame.size());
    int result = link.WriteCL2(frame.data(), count);
    if (result != 0) return result;
    if (waitMs) hooks.Sleep(waitMs);

    uint32_t n = 1;
    result = link.ReadCL2(&response[0], n);
    length = n;
    if (result != 0) return result;
    if (response[0] == link::kAck) {
        if (frame[0] != link::kReadCode) return 0;
        n = 4;
        result = link.ReadCL2(&response[1], n);
        length = 1 + n;
        return result;
    }
    int drained = 0;
    // Each drained byte overwrites response[1], so the last one, the error code, is what remains;
    // the loop stops early once the line is empty or a read fails.
    for (; drained < kRefusalDrain; ++drained) {
        uint8_t byte = 0;
        n = 1;
        if (link.ReadCL2(&byte, n) != 0 || n == 0) break;
        response[1] = byte;
    }
    length = 1 + static_cast<uint32_t>(drained);
    return link::kRefused;
}

} // namespace tessel::flash
