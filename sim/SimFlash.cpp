/*
 * Emulates one flash memory. A control value runs an erase, program or read, and status reads
 * report busy until both the poll count and the camera time set by StartBusy have run out,
 * together with the error bits of the last erase or program. A page loaded by LoadPage is used up
 * by the next program command, whether it succeeds or not.
 */
#include "sim/SimFlash.h"

#include <algorithm>

namespace tessel::sim {

SimFlash::SimFlash(uint32_t firstSector, uint32_t sectorCount)
    : m_first(firstSector), m_count(sectorCount), m_bytes(size_t{sectorCount} * kSectorSize, 0xFF) {}

void SimFlash::StartBusy(SimTime t, int polls, SimTime time) {
    m_pollsLeft = polls;
    m_busyUntil = t + time;
}

uint8_t SimFlash::Command(uint32_t control, SimTime t, const FlashBusy& busy, bool fail) {
    const uint8_t command = static_cast<uint8_t>(control >> 24);
    // The low 24 bits are a byte address. The checks run in this order: unknown command, then
    // busy, then range, so a busy flash refuses even an out-of-range address with 8.
    const uint32_t address = control & 0xFFFFFF;
    if (command != kFlashErase && command != kFlashProgram && command != kFlashRead) return 8;
    if (Busy(t)) return 8;
    if (address < FirstAddress()) return 4;
    if (address >= EndAddress()) return 5;
    m_control = control;
    switch (command) {
    case kFlashErase: {
        m_errors = 0;
        if (fail) {
            m_errors = kFlashEraseError;
        } else {
            // Erase clears the whole sector that holds the address. For a flash starting at sector
            // 16, address 0x123456 rounds down to 0x120000, which is offset 0x20000 in m_bytes.
            const uint32_t start = (address & ~(kSectorSize - 1)) - FirstAddress();
            std::fill_n(m_bytes.begin() + start, kSectorSize, uint8_t{0xFF});
        }
        StartBusy(t, busy.erasePolls, busy.eraseTime);
        break;
    }
    case kFlashProgram: {
        m_errors = 0;
        const uint32_t start = (address & ~(kPageSize - 1)) - FirstAddress();
        if (fail || !m_pageLoaded) {
            m_errors = kFlashProgramError;
        } else {
            // Programming only clears bits: a page that was not erased keeps
            // its zeros, and the verify reports the difference.
            for (uint32_t i = 0; i < kPageSize; ++i) {
                m_bytes[start + i] &= m_page[i];
                if (m_bytes[start + i] != m_page[i]) m_errors = kFlashProgramError;
            }
        }
        // The page buffer is good for one program only, so programming again without a new bulk
        // frame sets the program error.
        m_pageLoaded = false;
        StartBusy(t, busy.programPolls, busy.programTime);
        break;
    }
    case kFlashRead:
        // A read starts no busy period, and it takes the word at the address rounded down to 4, so
        // 0x1003 reads bytes 0x1000..0x1003.
        m_data = WordAt(address & ~3u);
        break;
    }
    return 0;
}

uint32_t SimFlash::StatusNow(SimTime t, bool stuckBusy) const {
    if (stuckBusy || Busy(t)) return kFlashBusy | m_errors;
    return m_errors;
}

uint32_t SimFlash::PollStatus(SimTime t, bool stuckBusy) {
    uint32_t status = StatusNow(t, stuckBusy);
    if (m_pollsLeft > 0) --m_pollsLeft;
    return status;
}

void SimFlash::LoadPage(const uint8_t* page) {
    std::copy_n(page, kPageSize, m_page.begin());
    m_pageLoaded = true;
}

uint32_t SimFlash::WordAt(uint32_t address) const {
    uint32_t v = 0;
    for (uint32_t i = 0; i < 4; ++i) v = (v << 8) | (Contains(address + i) ? At(address + i) : 0xFFu);
    return v;
}

void SimFlash::Abort() {
    m_pollsLeft = 0;
    m_busyUntil = SimTime(0);
    m_pageLoaded = false;
}

} // namespace tessel::sim
