// Helpers for the simulated camera's tests: frames and a camera driven byte by
// byte at a chosen time.
#pragma once

#include "sim/SimCamera.h"

#include <cstdint>
#include <vector>

namespace tessel::sim::test {

using Bytes = std::vector<uint8_t>;

inline Bytes ReadFrame(uint16_t address) {
    return {kReadFrame, uint8_t(address >> 8), uint8_t(address)};
}
inline Bytes WriteFrame(uint16_t address, uint32_t value) {
    return {kWriteFrame,          uint8_t(address >> 8), uint8_t(address), uint8_t(value >> 24),
            uint8_t(value >> 16), uint8_t(value >> 8),   uint8_t(value)};
}
inline Bytes Ack() {
    return {kAck};
}
inline Bytes AckValue(uint32_t v) {
    return {kAck, uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}
inline Bytes Refused(uint8_t code) {
    return {kRefusal, code};
}

// A bulk page frame for flash `target` (0 parameter, 1 configuration) with a
// correct checksum unless `checksumDelta` spoils it.
inline Bytes BulkFrame(const Bytes& page, uint8_t target, int checksumDelta = 0) {
    Bytes f{kBulkFrame, 0x00, target};
    uint8_t sum = 0;
    for (uint8_t b : page) {
        f.push_back(b);
        sum = uint8_t(sum + b);
    }
    f.push_back(uint8_t(uint8_t(256 - sum) + checksumDelta));
    return f;
}

// Sends whole frames to a camera at the current time and returns its answer.
class Driver {
public:
    explicit Driver(SimCamera& camera) : m_camera(camera) {}
    Bytes Send(const Bytes& bytes) {
        Bytes out;
        for (uint8_t b : bytes) m_camera.Receive(b, now, out);
        return out;
    }
    Bytes Read(uint16_t address) { return Send(ReadFrame(address)); }
    Bytes Write(uint16_t address, uint32_t value) { return Send(WriteFrame(address, value)); }
    uint32_t Value(uint16_t address) {
        Bytes r = Read(address);
        return r.size() == 5 && r[0] == kAck ? uint32_t(r[1]) << 24 | r[2] << 16 | r[3] << 8 | r[4]
                                             : 0xBAD0BAD0;
    }
    void Supervisor(bool on) { Write(reg::kSupervisor, on ? kSupervisorCode : 0); }

    SimTime now{0};

private:
    SimCamera& m_camera;
};

} // namespace tessel::sim::test
