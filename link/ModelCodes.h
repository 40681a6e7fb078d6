// The sensor codes of the camera family. A model name carries its sensor code
// as the three characters at index 5 (e.g. "TKA-V0707M-..." -> "070"); the
// first row whose code matches gives the model index and the size limits.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace tessel {

struct ModelCodeRow {
    std::string_view code;
    int32_t modelIndex;
    int32_t areaFeature = -1; // 0: the area dialog offers its extra feature
    uint32_t horizontalLimit = 4095;
    uint32_t verticalLimit = 4095;
    bool sdiWhenPrefixedByS = false; // "S<code>" at index 1 or later marks the SDI series
};

inline constexpr std::array<ModelCodeRow, 14> kModelCodes{{
    {"040", 0},                       // 0.4 MP, 1/3"
    {"041", 1},                       // 0.4 MP, 1/2"
    {"070", 2},                       // VGA 7.4 um
    {"071", 2},                       // VGA 5.6 um
    {"072", 2},                       // VGA 9.9 um
    {"073", 2, 0},                    // VGA with area readout
    {"140", 3, 0},                    // 1.4 MP
    {"160", 4},                       // 1.6 MP
    {"210", 5, -1, 4095, 4095, true}, // 2.1 MP, also the SDI series
    {"250", 6, 0},                    // 2.5 MP
    {"290", 7},                       // 2.9 MP
    {"400", 8},                       // 4 MP
    {"800", 9, -1, 8191, 4095},       // 8 MP wide
    {"810", 10, -1, 8191, 8191},      // 8 MP square
}};
inline constexpr int32_t kUnknownModelIndex = 7;

} // namespace tessel
