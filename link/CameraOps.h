// Operations on the camera that the main window and the command-line tool both
// offer, written once: the soft reset, the save to the factory space, and the
// text of the firmware version registers.
#pragma once

#include <cstdint>
#include <string>

namespace tessel {

class CCameraLink;

// The write that restarts the camera from its boot space.
inline constexpr uint16_t kSoftResetRegister = 0x601C;
inline constexpr uint32_t kSoftResetCode = 0xDEADBEEF;
// The camera needs this long after the reset before it answers again.
inline constexpr uint32_t kSoftResetDelayMs = 1000;

// Sends the soft reset and waits out the restart. Returns the transaction's
// result; after a refusal `errorCode` is the camera's error code.
int SoftResetCamera(CCameraLink& link, uint8_t& errorCode);

// Saves the settings to the factory space: supervisor mode on, "SaveToFactory",
// supervisor mode off. Nothing more is tried once supervisor mode is refused;
// once it is on, it is always left again.
enum class FactorySaveStep { None, EnterSupervisor, Save, LeaveSupervisor };
struct FactorySaveOutcome {
    int result = 0;                                 // of the first failing step
    FactorySaveStep failed = FactorySaveStep::None; // that step
};
FactorySaveOutcome SaveToFactorySpace(CCameraLink& link);

// The firmware version registers: FW_MAJOR_REV holds the kind (bits 31..28),
// the sensor (27..24) and the version (23..0); FW_MINOR_REV the build (15..0).
struct FirmwareVersion {
    std::string version; // "01.02.03"
    std::string kind;    // "Application", "Factory", "Custom" or empty
    std::string sensor;  // "Color", "Mono" or empty
    std::string build;   // "04.05"
    // "01.02.03 Application Mono": the version and what is known of it.
    std::string Text() const;
};
FirmwareVersion DescribeFirmware(uint32_t major, uint32_t minor);

} // namespace tessel
