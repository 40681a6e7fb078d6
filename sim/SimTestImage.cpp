#include "sim/SimTestImage.h"

#include "sim/SimCamera.h"

#include <array>

namespace tessel::sim {

namespace {

class TestImage : public SimBehaviour {
public:
    // One group of line positions and the size register whose high half
    // (the sensor's size) bounds them.
    struct Group {
        std::array<const FieldDef*, 2> lines;
        const FieldDef* size;
    };
    explicit TestImage(std::vector<Group> groups) : m_groups(std::move(groups)) {}

    std::optional<uint8_t> Write(SimCamera& camera, uint16_t address, uint32_t value, SimTime) override {
        for (const Group& g : m_groups)
            for (const FieldDef* line : g.lines)
                if (line->address == address) {
                    const int64_t sensor = camera.GetField(g.size) >> 16;
                    if (sensor > 0 && line->Decode(value) > sensor) return kErrAboveMaximum;
                    return std::nullopt; // stored as usual
                }
        return std::nullopt;
    }

private:
    std::vector<Group> m_groups;
};

} // namespace

std::unique_ptr<SimBehaviour> MakeTestImage(SimCamera& camera) {
    std::vector<TestImage::Group> groups;
    // "Horizontal" holds horizontal positions (the columns of the two
    // vertical lines), "Vertical" vertical ones (the rows of the other two).
    const struct {
        const char* first;
        const char* second;
        const char* size;
    } kinds[] = {
        {"PreProcessRegs/Lines/Horizontal/Line1st", "PreProcessRegs/Lines/Horizontal/Line2nd", "LVAL_SIZE"},
        {"PreProcessRegs/Lines/Vertical/Line1st", "PreProcessRegs/Lines/Vertical/Line2nd", "FVAL_SIZE"}};
    for (const auto& k : kinds) {
        const FieldDef* first = camera.FindField(k.first);
        const FieldDef* second = camera.FindField(k.second);
        const FieldDef* size = camera.FindField(k.size);
        if (first && second && size) groups.push_back({{first, second}, size});
    }
    if (groups.empty()) return nullptr;
    return std::make_unique<TestImage>(std::move(groups));
}

} // namespace tessel::sim
