/*
 * Simulates the tap balance. A write of Once to the mode register records the current frame number
 * and re-arms the measurement, while the value itself is stored by the camera. Refresh then acts
 * on the stored mode: it computes tap 2's gain as tap 1's gain plus kTapMismatch, clamped to tap
 * 2's range, and writes the last result to the status register. Static reuses that result without
 * recomputing. Reset drops the result, so the status falls back to tap 2's own gain. The factory
 * needs all five fields.
 */
#include "sim/SimTapBalance.h"

#include "sim/SimCamera.h"

#include <algorithm>

namespace tessel::sim {

namespace {
enum Mode : int64_t { Off = 0, Auto = 1, Once = 2, Static = 3 };
// The frame counter wraps at 16 bits, so frame differences are taken modulo this size.
constexpr int64_t kCounterSize = 0x10000; // the frame number field counts 16 bits

class TapBalance final : public SimBehaviour {
public:
    TapBalance(const FieldDef* mode, const FieldDef* gain1, const FieldDef* gain2, const FieldDef* status,
               const FieldDef* frames)
        : m_mode(mode), m_gain1(gain1), m_gain2(gain2), m_status(status), m_frames(frames) {}

    std::optional<uint8_t> Write(SimCamera& camera, uint16_t address, uint32_t value, SimTime) override {
        if (address != m_mode->address) return std::nullopt;
        // Writing Once again while a measurement runs starts the frame count over.
        if (m_mode->Decode(value) == Once) {
            m_onceStart = camera.GetField(m_frames);
            m_onceDone = false;
        }
        return std::nullopt; // the camera keeps the value
    }

    void Refresh(SimCamera& camera, SimTime) override {
        switch (camera.GetField(m_mode)) {
        case Auto:
            m_result = balanced(camera);
            break;
        case Once:
            // Once waits kBalanceFrames (32) frames after its write, then freezes its result until
            // Once is written again.
            if (!m_onceDone && framesSince(camera, m_onceStart) >= kBalanceFrames) {
                m_result = balanced(camera);
                m_onceDone = true;
            }
            break;
        case Static:
            break;
        default:    // Off, and the codes the register holds beyond Static
            return; // the automatic gain control's status stays
        }
        // Before any balance has been found (Static with no earlier result, or Once still
        // measuring), the status shows tap 2's current gain.
        camera.SetField(m_status, m_result.value_or(camera.GetField(m_gain2)));
    }

    void Reset(SimCamera&, SimTime) override {
        m_result.reset();
        m_onceDone = false;
    }

private:
    int64_t balanced(const SimCamera& camera) const {
        // Example: tap 1 at 100 gives 117; if tap 2's maximum were 110, the result would be 110.
        return std::clamp(camera.GetField(m_gain1) + kTapMismatch, m_gain2->min, m_gain2->max);
    }
    int64_t framesSince(const SimCamera& camera, int64_t start) const {
        // Both moduli are needed because C++ % keeps the sign of a negative difference. Example:
        // start 65530, now 10: 10 − 65530 = −65520, % 65536 = −65520, + 65536 = 16, % 65536 = 16
        // frames.
        return ((camera.GetField(m_frames) - start) % kCounterSize + kCounterSize) % kCounterSize;
    }

    const FieldDef *m_mode, *m_gain1, *m_gain2, *m_status, *m_frames;
    std::optional<int64_t> m_result; // tap 2's gain the last balance found
    int64_t m_onceStart = 0;
    bool m_onceDone = false;
};
} // namespace

std::unique_ptr<SimBehaviour> MakeTapBalance(SimCamera& camera) {
    const FieldDef* mode = camera.FindField("TapBalance");
    const FieldDef* gain1 = camera.FindField("Analog[0]/GainChannel[1]");
    const FieldDef* gain2 = camera.FindField("Analog[0]/GainChannel[2]");
    const FieldDef* status = camera.FindField("AGC_GAIN");
    const FieldDef* frames = camera.FindField("Cam_Frm_Nmb");
    if (!mode || !gain1 || !gain2 || !status || !frames) return nullptr;
    return std::make_unique<TapBalance>(mode, gain1, gain2, status, frames);
}

} // namespace tessel::sim
