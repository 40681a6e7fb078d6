/*
 * Simulates a colour camera's white balance. Write takes over the mode register: 7 runs one
 * analysis and leaves the stored mode unchanged, other values above Manual are refused, and the
 * rest are stored by SetField, with Once also analysing at once. Refresh analyses again while the
 * stored mode is Auto. Each analysis writes the three coefficients from SceneCoefficients, which
 * depend only on the time. The factory needs a model whose name marks it as colour, plus the four
 * fields.
 */
#include "sim/SimWhiteBalance.h"

#include "sim/SimCamera.h"

namespace tessel::sim {

namespace {
enum Mode : int64_t { Off = 0, Once = 1, Auto = 2, Manual = 3, Analyze = 7 };

constexpr SimTime kDriftStep = std::chrono::milliseconds(50);
constexpr int64_t kDriftSpan = 64; // steps from warm to cool

class WhiteBalance : public SimBehaviour {
public:
    WhiteBalance(const FieldDef* mode, const FieldDef* red, const FieldDef* green, const FieldDef* blue)
        : m_mode(mode), m_red(red), m_green(green), m_blue(blue) {}

    std::optional<uint8_t> Write(SimCamera& camera, uint16_t address, uint32_t value, SimTime t) override {
        if (address != m_mode->address) return std::nullopt;
        const int64_t mode = m_mode->Decode(value);
        if (mode == Analyze) {
            analyse(camera, t); // the mode stays
            return kErrNone;
        }
        // This refusal catches every value above Manual except 7, and the stored mode stays as it
        // was.
        if (mode > Manual) return kErrAboveMaximum; // 4 to 6 name no mode
        camera.SetField(m_mode, mode);
        if (mode == Once) analyse(camera, t);
        return kErrNone;
    }

    void Refresh(SimCamera& camera, SimTime t) override {
        if (camera.GetField(m_mode) == Auto) analyse(camera, t);
    }

private:
    void analyse(SimCamera& camera, SimTime t) const {
        const WhiteBalanceCoefficients c = SceneCoefficients(t);
        camera.SetField(m_red, c.red);
        camera.SetField(m_green, c.green);
        camera.SetField(m_blue, c.blue);
    }

    const FieldDef *m_mode, *m_red, *m_green, *m_blue;
};
} // namespace

WhiteBalanceCoefficients SceneCoefficients(SimTime t) {
    // Example: t = 3.3 s gives step 66 and phase 66, which is at least 64, so warmth is 128 − 66 =
    // 62, giving red 362, green 255, blue 358. One full cycle takes 128 steps, or 6.4 s.
    const int64_t step = t / kDriftStep;
    const int64_t phase = step % (2 * kDriftSpan);
    const int64_t warmth = phase < kDriftSpan ? phase : 2 * kDriftSpan - phase; // 0 .. 64 .. 0
    return {300 + warmth, 255, 420 - warmth};
}

std::unique_ptr<SimBehaviour> MakeWhiteBalance(SimCamera& camera) {
    const std::string& name = camera.Model().name;
    // A name of fewer than ten characters, or one whose tenth character is not 'C', gets no white
    // balance.
    if (name.size() < 10 || name[9] != 'C') return nullptr; // a monochrome sensor
    const FieldDef* mode = camera.FindField("DSP_Regs/WhiteBalance");
    const FieldDef* red = camera.FindField("DSP_Regs/WB_Red");
    const FieldDef* green = camera.FindField("DSP_Regs/WB_Green");
    const FieldDef* blue = camera.FindField("DSP_Regs/WB_Blue");
    if (!mode || !red || !green || !blue) return nullptr;
    return std::make_unique<WhiteBalance>(mode, red, green, blue);
}

} // namespace tessel::sim
