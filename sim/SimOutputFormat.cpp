#include "sim/SimOutputFormat.h"

#include "sim/SimCamera.h"

namespace tessel::sim {
namespace {

class OutputFormat : public SimBehaviour {
public:
    explicit OutputFormat(SimCamera& c)
        : m_lval(c.FindField("LVAL_SIZE")), m_fval(c.FindField("FVAL_SIZE")),
          m_width(c.FindField("CurWidth")), m_height(c.FindField("CurHeight")),
          m_speed(c.FindField("Cam_Nom_Speed")), m_taps(c.FindField("TopLevelRegs/Taps")),
          m_tapMode(c.FindField("Tap_Mode")), m_ffc(c.FindField("PreProcessRegs/FFC")),
          m_ffcSupported(c.FindField("FFC_X_Supported")) {}

    bool Present() const { return m_lval || m_fval || m_tapMode || m_ffc; }

    std::optional<uint8_t> Write(SimCamera& c, uint16_t address, uint32_t value, SimTime) override {
        if (Is(m_tapMode, address)) {
            // 2^mode taps must fit the taps the sensor has.
            int64_t mode = m_tapMode->Decode(value);
            if (m_taps && (int64_t{1} << mode) > c.GetField(m_taps)) return kErrAboveMaximum;
        }
        if (Is(m_ffc, address) && m_ffcSupported && c.GetField(m_ffcSupported) == 0 &&
            m_ffc->Decode(value) != 0)
            return kErrNotSupported;
        return std::nullopt;
    }

    void Refresh(SimCamera& c, SimTime) override {
        // The low half is the current image size, the high half the full
        // sensor line or frame. At the fast speed the sensor skips every
        // second of its extra reference columns, so the full line is shorter.
        const SimModel& m = c.Model();
        int64_t line = m.sensorWidth;
        if (m_speed && c.GetField(m_speed) != 0) line -= (m.sensorWidth - m.imageWidth) / 2;
        if (m_lval) c.SetField(m_lval, line << 16 | (m_width ? c.GetField(m_width) : m.imageWidth));
        if (m_fval)
            c.SetField(m_fval,
                       int64_t{m.sensorHeight} << 16 | (m_height ? c.GetField(m_height) : m.imageHeight));
    }

private:
    static bool Is(const FieldDef* f, uint16_t address) { return f && f->address == address; }

    const FieldDef *m_lval, *m_fval, *m_width, *m_height, *m_speed;
    const FieldDef *m_taps, *m_tapMode, *m_ffc, *m_ffcSupported;
};

} // namespace

std::unique_ptr<SimBehaviour> MakeOutputFormat(SimCamera& camera) {
    auto b = std::make_unique<OutputFormat>(camera);
    if (!b->Present()) return nullptr;
    return b;
}

} // namespace tessel::sim
