// The processing area applies nothing (0), the lookup table (2) or the
// enhancement (3); its other values name nothing.
// A colour sensor has no enhancement: it takes neither an enhancement mode
// nor an area that applies one.
#include "sim/SimProcessing.h"

#include "sim/SimCamera.h"

#include <string>

namespace tessel::sim {

namespace {
class SimProcessing : public SimBehaviour {
public:
    SimProcessing(const FieldDef* mode, const FieldDef* area, bool colour)
        : m_mode(mode), m_area(area), m_colour(colour) {}

    std::optional<uint8_t> Write(SimCamera&, uint16_t address, uint32_t value, SimTime) override {
        for (const FieldDef* f : {m_mode, m_area}) {
            if (!f || f->address != address) continue;
            const int64_t v = f->Decode(value);
            if (f == m_area && v != kProcessingOff && v != kProcessingLut && v != kProcessingEnhancement)
                return kErrNotSupported;
            const bool enhances = f == m_mode ? v != 0 : v == kProcessingEnhancement;
            if (m_colour && enhances) return kErrNotSupported;
        }
        return std::nullopt;
    }

private:
    const FieldDef* m_mode;
    const FieldDef* m_area;
    bool m_colour;
};
} // namespace

std::unique_ptr<SimBehaviour> MakeProcessing(SimCamera& camera) {
    // The processing area is the last of the numbered area enables (2 or more).
    const FieldDef* area = nullptr;
    for (int i = 2; const FieldDef* f = camera.FindField("Areas/AreasEnable[" + std::to_string(i) + "]"); ++i)
        area = f;
    const FieldDef* mode = camera.FindField("Thresh");
    if (!mode && !area) return nullptr;
    return std::make_unique<SimProcessing>(mode, area, camera.Model().Colour());
}

} // namespace tessel::sim
