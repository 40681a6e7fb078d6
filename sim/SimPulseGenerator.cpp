/*
 * Models a pulse generator that stops itself once its counted pulses are out. Write notes the time
 * of each start or stop written to the state register, and Refresh compares the time since that
 * start with pulse count × period × 10^granularity µs, then clears the state register itself.
 * Reset forgets the start. The factory needs the state, counter and period fields; granularity is
 * optional.
 */
#include "sim/SimPulseGenerator.h"

#include "sim/SimCamera.h"

namespace tessel::sim {

namespace {

// With this bit set, Refresh never stops the generator; only the low 16 bits (kCountMask) count
// pulses.
constexpr int64_t kContinuous = 0x10000; // bit 16 of the pulse counter
constexpr int64_t kCountMask = 0xFFFF;

class PulseGenerator final : public SimBehaviour {
public:
    PulseGenerator(const FieldDef* state, const FieldDef* counter, const FieldDef* period,
                   const FieldDef* granularity)
        : m_state(state), m_counter(counter), m_period(period), m_granularity(granularity) {}

    std::optional<uint8_t> Write(SimCamera&, uint16_t address, uint32_t value, SimTime t) override {
        // A start (again) counts its pulses from now; the value is stored as usual.
        if (address == m_state->address)
            m_started = m_state->Decode(value) != 0 ? std::optional(t) : std::nullopt;
        return std::nullopt;
    }

    // Example: counter 5, period 200, granularity 1 gives a unit of 10 µs, so 5 × 200 × 10 = 10
    // ms; the first refresh at or after start + 10 ms writes 0 to the state.
    void Refresh(SimCamera& camera, SimTime t) override {
        if (camera.GetField(m_state) == 0) {
            m_started.reset();
            return;
        }
        // The state is non-zero but no write recorded a start, so counting begins at this refresh.
        if (!m_started) m_started = t; // running from a loaded register set
        const int64_t counter = camera.GetField(m_counter);
        if (counter & kContinuous) return;
        if (t - *m_started >= Duration(camera, counter & kCountMask)) {
            camera.SetField(m_state, 0);
            m_started.reset();
        }
    }

    void Reset(SimCamera&, SimTime) override { m_started.reset(); }

private:
    // How long `pulses` pulses take at the current period and granularity.
    SimTime Duration(SimCamera& camera, int64_t pulses) const {
        int64_t unitUs = 1;
        // The unit is 10^granularity µs; with no granularity field, or a value of 0 or below, it
        // is 1 µs.
        for (int64_t e = m_granularity ? camera.GetField(m_granularity) : 0; e > 0; --e) unitUs *= 10;
        return std::chrono::microseconds(pulses * camera.GetField(m_period) * unitUs);
    }

    const FieldDef* m_state;
    const FieldDef* m_counter;
    const FieldDef* m_period;
    const FieldDef* m_granularity;
    std::optional<SimTime> m_started;
};

} // namespace

std::unique_ptr<SimBehaviour> MakePulseGenerator(SimCamera& camera) {
    const FieldDef* state = camera.FindField("Pulse/PulseGeneratorState");
    const FieldDef* counter = camera.FindField("Pulse/PulseNum");
    const FieldDef* period = camera.FindField("Pulse/Period");
    if (!state || !counter || !period) return nullptr;
    return std::make_unique<PulseGenerator>(state, counter, period, camera.FindField("Pulse/Granularity"));
}

} // namespace tessel::sim
