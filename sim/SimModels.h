// The camera models the simulator offers. A model name carries the sensor code
// at index 5..7 (matched against the link's model code table) and 'C' at
// index 9 for a colour camera; names containing "TKQ" are of the SDI series
// and use definition document 171.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessel::sim {

struct SimModel {
    std::string key;               // short name: "mono", "color", "sdi", "wide"
    std::string name;              // up to 16 characters, spread over XXX, YYY, ZZZ, ABC
    std::string serial;            // 8 characters, spread over ASS_SER_NUM1 and ASS_SER_NUM2
    int document = 170;            // built-in definition document
    uint32_t fwMajor = 0xAB010203; // kind and sensor nibbles, then three version bytes
    uint32_t fwMinor = 0x00000001;
    // Sensor: full line and frame (the LVAL/FVAL maxima) and the active image.
    uint16_t sensorWidth = 648;
    uint16_t sensorHeight = 488;
    uint16_t imageWidth = 640;
    uint16_t imageHeight = 480;
    uint16_t minWidth = 16;
    uint16_t minHeight = 8;
    // Shortest frame time of the full image in microseconds (sensor readout).
    uint32_t readoutUs = 9760;
    uint32_t taps = 2;
    uint32_t ffcSupported = 2; // FFC_X_Supported and FFC_Y_Supported

    std::string Code() const { return name.size() >= 8 ? name.substr(5, 3) : std::string(); }
    bool Colour() const { return name.size() > 9 && name[9] == 'C'; }
    bool Sdi() const { return name.find("TKQ") != std::string::npos; }
};

// The built-in models, in the default port order of the serial library:
// mono, color, sdi, then wide.
const std::vector<SimModel>& Models();
// A built-in model by key ("colour" is accepted for "color") or by exact name;
// any other name of at most 16 characters makes a model of its own, derived
// from the built-in model with the same sensor code (else the mono one), with
// the document and colour flag that the name implies.
std::optional<SimModel> FindModel(std::string_view keyOrName);

} // namespace tessel::sim
