// Reading the defect or hot pixel map back from the camera's parameter flash
// (sector 5) and writing it as a map file that the upload accepts again.
#pragma once

#include "link/CameraLink.h"
#include "transfer/FlashAccess.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tessel {

enum class PixelMapKind { Dead, Hot };

struct PixelRow {
    int x = 0; // column
    int y = 0; // row
    bool operator==(const PixelRow&) const = default;
};

// The result of a word whose reads never gave the same word twice in a row.
inline constexpr int kMapReadsDisagree = flash::kReadsDisagree;

struct PixelMapRead {
    std::vector<PixelRow> pixels;
    size_t words = 0; // pair words read (the end mark not counted)
    // 0 when the map was read to its end (a zero word, erased flash or the end
    // of the area); otherwise the result of the read that failed, at `failedAddress`,
    // or kMapReadsDisagree.
    int result = 0;
    uint32_t failedAddress = 0;
    bool Ok() const { return result == 0; }
};

// Where each map lives in sector 5 and how many pages it may fill.
struct PixelMapArea {
    uint32_t offset; // byte offset in sector 5
    int pages;
};
PixelMapArea AreaOf(PixelMapKind kind);

// The pixels of one packed pair word: the odd (base) column first when bit 30
// is set, then the even column when bit 31 is set, both in the word's row.
std::vector<PixelRow> UnpackPairWord(uint32_t word);

// Reads the map: supervisor mode, then for every word a flash read command and
// a data read on the bulk channel (10 ms before each answer), until a zero
// word, an erased word (0xFFFFFFFF), a failed read or the end of the area;
// each word is read until two reads in a row agree (four reads at most);
// supervisor mode is left at the end. The wait indicator shows the page read.
PixelMapRead ReadPixelMap(CCameraLink& link, PixelMapKind kind, const flash::Hooks& hooks = {});

// The map file: ":Table", then "column,row" per pixel, CR LF line ends.
std::string PixelMapText(const std::vector<PixelRow>& pixels);
// Writes the map file (replacing an existing one whole); false with a reason.
bool WritePixelMapFile(const std::string& path, const std::vector<PixelRow>& pixels, std::string& error);

} // namespace tessel
