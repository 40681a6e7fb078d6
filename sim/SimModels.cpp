/*
 * Builds the fixed list of built-in camera models once, on first use, and turns a key or name into
 * a model. FindModel returns a copy of a built-in model by key or exact name. For any other name
 * it derives a custom model from the built-in with the same sensor code, then sets the document
 * and the firmware sensor nibble that the name implies.
 */
#include "sim/SimModels.h"

namespace tessel::sim {

const std::vector<SimModel>& Models() {
    static const std::vector<SimModel> models = [] {
        std::vector<SimModel> m;
        // VGA monochrome, sensor code 070.
        m.push_back({.key = "mono",
                     .name = "TKA-V0707M-2001",
                     .serial = "M1000001",
                     .document = 170,
                     .fwMajor = 0xAB010203,
                     .fwMinor = 0x00000001,
                     .sensorWidth = 648,
                     .sensorHeight = 488,
                     .imageWidth = 640,
                     .imageHeight = 480,
                     .minWidth = 16,
                     .minHeight = 8,
                     .readoutUs = 9760,
                     .taps = 2,
                     .ffcSupported = 2});
        // 2.5 MP colour, sensor code 250.
        m.push_back({.key = "color",
                     .name = "TKA-V2505C-3002",
                     .serial = "C2500002",
                     .document = 170,
                     .fwMajor = 0xAC020100,
                     .fwMinor = 0x00000002,
                     .sensorWidth = 2064,
                     .sensorHeight = 1248,
                     .imageWidth = 2048,
                     .imageHeight = 1232,
                     .minWidth = 32,
                     .minHeight = 16,
                     .readoutUs = 33333,
                     .taps = 2,
                     .ffcSupported = 2});
        // SDI series, 2.1 MP colour, sensor code 210 ("S210" marks the series as well).
        m.push_back({.key = "sdi",
                     .name = "TKQ-S2100C-4003",
                     .serial = "S2100003",
                     .document = 171,
                     .fwMajor = 0xAC030001,
                     .fwMinor = 0x00000003,
                     .sensorWidth = 1936,
                     .sensorHeight = 1096,
                     .imageWidth = 1920,
                     .imageHeight = 1080,
                     .minWidth = 64,
                     .minHeight = 32,
                     .readoutUs = 16683,
                     .taps = 2,
                     .ffcSupported = 0});
        // 8 MP wide monochrome, sensor code 800 (wider than 6000 pixels).
        m.push_back({.key = "wide",
                     .name = "TKA-V8000M-5004",
                     .serial = "W8000004",
                     .document = 170,
                     .fwMajor = 0xAB040002,
                     .fwMinor = 0x00000004,
                     .sensorWidth = 8016,
                     .sensorHeight = 1016,
                     .imageWidth = 8000,
                     .imageHeight = 1000,
                     .minWidth = 64,
                     .minHeight = 8,
                     .readoutUs = 50000,
                     .taps = 4,
                     .ffcSupported = 2});
        return m;
    }();
    return models;
}

std::optional<SimModel> FindModel(std::string_view keyOrName) {
    // The British spelling is accepted as an alias for the "color" key.
    if (keyOrName == "colour") keyOrName = "color";
    for (const SimModel& m : Models())
        if (m.key == keyOrName || m.name == keyOrName) return m;
    // A custom name needs 10 to 16 characters, so the sensor code at indices 5..7 and the colour
    // mark at index 9 both exist. Unknown names of any other length give no model.
    if (keyOrName.size() < 10 || keyOrName.size() > 16) return std::nullopt;
    SimModel custom = Models().front();
    // A built-in model whose code matches the name's characters 5..7 becomes the base, with its
    // sizes and timing. With no match, the first (mono) model stays the base.
    for (const SimModel& m : Models())
        if (keyOrName.substr(5, 3) == m.Code()) custom = m;
    custom.key = "custom";
    custom.name = std::string(keyOrName);
    // For example, "TKQ-S2500C-9" takes the colour model's sizes (code 250), but because it
    // contains TKQ it uses document 171.
    custom.document = custom.Sdi() ? 171 : 170;
    uint32_t sensorNibble = custom.Colour() ? 0xC : 0xB;
    // Bits 24..27 take 0xC for a colour name and 0xB otherwise. So a mono base 0xAB010203 given a
    // colour name becomes 0xAC010203.
    custom.fwMajor = (custom.fwMajor & 0xF0FFFFFF) | (sensorNibble << 24);
    return custom;
}

} // namespace tessel::sim
