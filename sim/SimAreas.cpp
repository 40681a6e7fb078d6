#include "sim/SimAreas.h"

#include "sim/SimCamera.h"

#include <algorithm>
#include <array>
#include <string>

namespace tessel::sim {

namespace {

// One area's fields: state, X, width, Y, height.
enum Part { kEnable, kX, kWidth, kY, kHeight, kParts };
using AreaFields = std::array<const FieldDef*, kParts>;
using AreaValues = std::array<int64_t, kParts>;

class Areas : public SimBehaviour {
public:
    Areas(SimCamera& c, std::vector<AreaFields> areas)
        : m_areas(std::move(areas)), m_horBin(c.FindField("HorBin")), m_verBin(c.FindField("VerBin")),
          m_widthMax(c.FindField("Resolution/Width_Max")), m_heightMax(c.FindField("Resolution/Height_Max")) {
    }

    std::optional<uint8_t> Write(SimCamera& c, uint16_t address, uint32_t value, SimTime) override {
        for (size_t i = 0; i < m_areas.size(); ++i)
            for (int part = 0; part < kParts; ++part) {
                const FieldDef* f = m_areas[i][part];
                if (!f || f->address != address) continue;
                AreaValues v = values(c, i);
                // A smaller offset or size never makes matters worse (after a
                // binning change the offset goes to 0 before the size shrinks).
                const int64_t before = v[part];
                v[part] = f->Decode(value);
                if (part != kEnable && v[part] <= before) return std::nullopt;
                return fits(c, i, v, part) ? std::nullopt : std::optional<uint8_t>(kErrAboveMaximum);
            }
        return std::nullopt;
    }

private:
    AreaValues values(const SimCamera& c, size_t area) const {
        AreaValues v{};
        for (int part = 0; part < kParts; ++part) v[part] = c.GetField(m_areas[area][part]);
        return v;
    }

    // The largest image for the current binning.
    std::pair<int64_t, int64_t> image(const SimCamera& c) const {
        const int64_t width = m_widthMax ? c.GetField(m_widthMax) : c.Model().imageWidth;
        const int64_t height = m_heightMax ? c.GetField(m_heightMax) : c.Model().imageHeight;
        return {width / c.BinningFactor(m_horBin), height / c.BinningFactor(m_verBin)};
    }

    // Whether the area fits after a write to `part`: a write to one axis is
    // checked on that axis (a binning change may have left the other one
    // too large until it is written), a state change on both.
    bool fits(const SimCamera& c, size_t area, const AreaValues& v, int part) const {
        const auto [width, height] = image(c);
        const bool horizontal = part != kY && part != kHeight, vertical = part != kX && part != kWidth;
        if ((horizontal && v[kX] + v[kWidth] > width) || (vertical && v[kY] + v[kHeight] > height))
            return false;
        // A further area in use lies within the master area in use (the
        // processing area, the last one, has its own rules).
        const bool further = area > 0 && area + 1 < m_areas.size();
        const AreaValues master = values(c, 0);
        if (!further || v[kEnable] == 0 || master[kEnable] == 0) return true;
        return !(horizontal && v[kX] + v[kWidth] > master[kWidth]) &&
               !(vertical && v[kY] + v[kHeight] > master[kHeight]);
    }

    std::vector<AreaFields> m_areas; // in the document's order: the master first
    const FieldDef *m_horBin, *m_verBin, *m_widthMax, *m_heightMax;
};

} // namespace

std::unique_ptr<SimBehaviour> MakeAreas(SimCamera& camera) {
    std::vector<AreaFields> areas;
    for (int id = 1;; ++id) {
        const std::string n = "[" + std::to_string(id) + "]";
        AreaFields a{camera.FindField("Areas/AreasEnable" + n),
                     camera.FindField("Areas/Horizontal" + n + "/Offset"),
                     camera.FindField("Areas/Horizontal" + n + "/Size"),
                     camera.FindField("Areas/Vertical" + n + "/Offset"),
                     camera.FindField("Areas/Vertical" + n + "/Size")};
        if (std::find(a.begin(), a.end(), nullptr) != a.end()) break;
        areas.push_back(a);
    }
    if (areas.empty()) return nullptr;
    return std::make_unique<Areas>(camera, std::move(areas));
}

} // namespace tessel::sim
