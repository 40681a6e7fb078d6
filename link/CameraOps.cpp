/*
 * Performs the soft reset, the save to the factory space and the firmware version text for a
 * CCameraLink. The reset is one raw frame sent with a post-write delay. The save is three
 * parameter writes in a fixed order. The firmware text is built from two register values alone and
 * never touches the link.
 */
#include "link/CameraOps.h"

#include "link/CameraLink.h"
#include "model/RegisterFiles.h"

#include <cstdio>

namespace tessel {

int SoftResetCamera(CCameraLink& link, uint8_t& errorCode) {
    // Frame layout: the write code, then the register most significant byte first (0x601C gives
    // 0x60, 0x1C), then the 32-bit code most significant byte first.
    const uint8_t frame[] = {link::kWriteCode,
                             static_cast<uint8_t>(kSoftResetRegister >> 8),
                             static_cast<uint8_t>(kSoftResetRegister & 0xFF),
                             static_cast<uint8_t>(kSoftResetCode >> 24),
                             static_cast<uint8_t>(kSoftResetCode >> 16),
                             static_cast<uint8_t>(kSoftResetCode >> 8),
                             static_cast<uint8_t>(kSoftResetCode)};
    uint8_t answer[CCameraLink::kResponseSize] = {};
    uint32_t length = 0;
    const int result = link.SendRawCommand(frame, answer, &length, kSoftResetDelayMs);
    // The error byte is read only after a refusal whose answer holds at least two bytes; a success
    // or a shorter answer leaves errorCode at 0.
    errorCode = result == link::kRefused && length > 1 ? answer[1] : 0;
    return result;
}

FactorySaveOutcome SaveToFactorySpace(CCameraLink& link) {
    auto write = [&link](const char* name, int64_t value) {
        const int r = link.SetParamInt(name, value, true);
        // A kBoolUnchanged result counts as success, so only other non-zero results mark a step as
        // failed.
        return r == link::kBoolUnchanged ? 0 : r;
    };
    FactorySaveOutcome outcome;
    if (int r = write("SUPERVISOR_MODE", kSupervisorAccessCode); r != 0)
        return {r, FactorySaveStep::EnterSupervisor};
    if (int r = write("SaveToFactory", 0); r != 0) outcome = {r, FactorySaveStep::Save};
    // Once supervisor mode is on, leaving it is always tried, even after a failed save. Its
    // failure is recorded only when the save succeeded, so the outcome keeps the first failing
    // step.
    if (int r = write("SUPERVISOR_MODE", 0); r != 0 && outcome.failed == FactorySaveStep::None)
        outcome = {r, FactorySaveStep::LeaveSupervisor};
    return outcome;
}

std::string FirmwareVersion::Text() const {
    std::string text = version;
    for (const std::string* part : {&kind, &sensor})
        if (!part->empty()) text += " " + *part;
    return text;
}

FirmwareVersion DescribeFirmware(uint32_t major, uint32_t minor) {
    char version[16], build[8];
    // "%.2X" gives at least two hex digits per byte. For example, major 0xA1010203 gives
    // "01.02.03" with kind Application and an empty sensor. The text fits the 16-byte buffer.
    std::snprintf(version, sizeof version, "%.2X.%.2X.%.2X", (major >> 16) & 0xFF, (major >> 8) & 0xFF,
                  major & 0xFF);
    std::snprintf(build, sizeof build, "%.2X.%.2X", (minor >> 8) & 0xFF, minor & 0xFF);
    const uint32_t kind = (major >> 28) & 0xF, sensor = (major >> 24) & 0xF;
    FirmwareVersion fw;
    fw.version = version;
    fw.kind = kind == 0xA ? "Application" : kind == 0xF ? "Factory" : kind == 0xC ? "Custom" : "";
    fw.sensor = sensor == 0xC ? "Color" : sensor == 0xB ? "Mono" : "";
    fw.build = build;
    return fw;
}

} // namespace tessel
