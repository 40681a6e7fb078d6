// One flash memory of the simulated camera (the parameter flash or the
// configuration flash): 64 KiB sectors addressed by byte address
// sector * 0x10000 + offset, a 256-byte page buffer filled by bulk frames, and
// the command / data / status register trio through which the host drives it.
#pragma once

#include "sim/SimClock.h"

#include <array>
#include <cstdint>
#include <vector>

namespace tessel::sim {

// Status register bits.
inline constexpr uint32_t kFlashBusy = 0x01;
inline constexpr uint32_t kFlashProgramError = 0x02;
inline constexpr uint32_t kFlashEraseError = 0x04;

// Command byte (bits 24..31 of a control value).
inline constexpr uint8_t kFlashErase = 0x01;   // sector in bits 16..23
inline constexpr uint8_t kFlashProgram = 0x03; // page at the byte address in bits 0..23
inline constexpr uint8_t kFlashRead = 0x04;    // word at the byte address into the data register

// How long an operation keeps the status busy: at least `polls` status reads
// and at least `time` of camera time, whichever ends later.
struct FlashBusy {
    int erasePolls = 2;
    SimTime eraseTime{0};
    int programPolls = 0;
    SimTime programTime{0};
};

class SimFlash {
public:
    static constexpr uint32_t kSectorSize = 0x10000;
    static constexpr uint32_t kPageSize = 256;

    SimFlash(uint32_t firstSector, uint32_t sectorCount);

    // Runs a control value. Returns 0, or the camera error code that refuses
    // it: 8 for an unknown command or while busy, 4/5 for an address below or
    // beyond this flash. `fail` makes an erase or program end with an error bit.
    uint8_t Command(uint32_t control, SimTime t, const FlashBusy& busy, bool fail);
    // A status register read (counts towards the end of a busy period).
    uint32_t PollStatus(SimTime t, bool stuckBusy);
    uint32_t StatusNow(SimTime t, bool stuckBusy) const;
    bool Busy(SimTime t) const { return m_pollsLeft > 0 || t < m_busyUntil; }
    uint32_t Data() const { return m_data; }
    uint32_t LastControl() const { return m_control; }
    void LoadPage(const uint8_t* page);
    bool PageLoaded() const { return m_pageLoaded; }

    uint32_t FirstAddress() const { return m_first * kSectorSize; }
    uint32_t EndAddress() const { return (m_first + m_count) * kSectorSize; }
    bool Contains(uint32_t address) const { return address >= FirstAddress() && address < EndAddress(); }
    // Byte at a flash byte address (which Contains()).
    uint8_t At(uint32_t address) const { return m_bytes[address - FirstAddress()]; }
    // Word at a byte address, first byte most significant (as read back).
    uint32_t WordAt(uint32_t address) const;
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }
    std::vector<uint8_t>& Bytes() { return m_bytes; }
    // Forgets a running operation and the page buffer (power loss).
    void Abort();

private:
    void StartBusy(SimTime t, int polls, SimTime time);

    uint32_t m_first;
    uint32_t m_count;
    std::vector<uint8_t> m_bytes;
    std::array<uint8_t, kPageSize> m_page{};
    bool m_pageLoaded = false;
    uint32_t m_data = 0;
    uint32_t m_control = 0;
    uint32_t m_errors = 0;
    int m_pollsLeft = 0;
    SimTime m_busyUntil{0};
};

} // namespace tessel::sim
