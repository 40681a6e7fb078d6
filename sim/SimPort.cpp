#include "sim/SimPort.h"

#include <algorithm>

namespace tessel::sim {

SimPort::SimPort(std::unique_ptr<SimCamera> camera, std::shared_ptr<Clock> clock)
    : m_camera(std::move(camera)), m_clock(std::move(clock)) {}

bool SimPort::Pulled() const {
    const Faults& f = m_camera->GetFaults();
    return f.disconnectAfter >= 0 && f.bytesIn > static_cast<uint64_t>(f.disconnectAfter);
}

// A byte that starts no earlier than `start` and after the line's previous
// byte; with wire time it arrives one byte time later.
SimTime SimPort::Due(SimTime start, SimTime& lineFree, uint32_t baud) const {
    SimTime at = std::max(start, lineFree) + (m_wireTime ? ByteTime(baud) : SimTime(0));
    lineFree = at;
    return at;
}

void SimPort::Write(const uint8_t* data, size_t count) {
    std::unique_lock lock(m_mutex);
    const SimTime now = m_clock->Now();
    Advance(now);
    Faults& f = m_camera->GetFaults();
    for (size_t i = 0; i < count; ++i) {
        uint8_t b = data[i];
        SimTime at = Due(now, m_hostLineFree, m_hostBaud);
        ++f.bytesIn;
        if (Pulled()) continue;
        if (f.dropIn && f.bytesIn % f.dropIn == 0) continue;
        if (f.corruptIn && f.bytesIn % f.corruptIn == 0) b = static_cast<uint8_t>(~b);
        m_in.push_back({b, at, m_hostBaud});
    }
    Advance(now);
    m_arrived.notify_all();
}

void SimPort::Emit(const std::vector<uint8_t>& bytes, SimTime t, uint32_t cameraBaud) {
    Faults& f = m_camera->GetFaults();
    ++m_answers;
    for (uint8_t b : bytes) {
        SimTime at = Due(t + f.answerDelay, m_cameraLineFree, cameraBaud);
        ++f.bytesOut;
        if (Pulled() || f.silent) continue;
        if (f.dropOut && f.bytesOut % f.dropOut == 0) continue;
        if (f.corruptOut && f.bytesOut % f.corruptOut == 0) b = static_cast<uint8_t>(~b);
        // The host's receiver sees only framing errors at another rate.
        if (cameraBaud != m_hostBaud) continue;
        m_out.push_back({b, at, m_answers});
    }
}

// Runs the camera over every byte the host has sent, each at the time it
// reaches the camera, even when that lies ahead: the host's line is in order,
// so nothing can come before them. Every answer byte carries the time it
// becomes readable, so only the host's reads wait. A partial frame's time-out
// runs only when its time has come or a byte already on the line comes later.
void SimPort::Advance(SimTime now) {
    std::vector<uint8_t> answer;
    for (;;) {
        const bool haveIn = !m_in.empty();
        std::optional<SimTime> deadline = m_camera->NextDeadline();
        if (deadline && (haveIn ? *deadline < m_in.front().at : *deadline <= now)) {
            answer.clear();
            const uint32_t baud = m_camera->Baud();
            m_camera->Idle(*deadline, answer);
            Emit(answer, *deadline, baud);
            continue;
        }
        if (!haveIn) break;
        InByte in = m_in.front();
        m_in.pop_front();
        // Sent at another rate than the camera listens at: not understood.
        if (in.hostBaud != m_camera->Baud()) continue;
        answer.clear();
        // Answers leave at the rate the camera had when the frame came in: a
        // baud-rate change takes effect after its acknowledge has been sent.
        const uint32_t baud = m_camera->Baud();
        m_camera->Receive(in.value, in.at, answer);
        Emit(answer, in.at, baud);
    }
}

SimTime SimPort::FrontAnswerEnd() const {
    const uint64_t answer = m_out.front().answer;
    SimTime end = m_out.front().at;
    for (auto it = m_out.begin(); it != m_out.end() && it->answer == answer; ++it) end = it->at;
    return end;
}

std::optional<SimTime> SimPort::NextEventLocked(bool wholeAnswers) const {
    std::optional<SimTime> next;
    auto consider = [&next](SimTime t) { next = next ? std::min(*next, t) : t; };
    if (!m_out.empty()) consider(wholeAnswers ? FrontAnswerEnd() : m_out.front().at);
    if (!m_in.empty()) consider(m_in.front().at);
    if (m_camera->Options().answerTimeout)
        if (std::optional<SimTime> d = m_camera->NextDeadline()) consider(*d);
    return next;
}

std::optional<SimTime> SimPort::NextEvent() {
    std::unique_lock lock(m_mutex);
    Advance(m_clock->Now());
    return NextEventLocked(true);
}

size_t SimPort::Read(uint8_t* out, size_t count, std::chrono::nanoseconds timeout) {
    std::unique_lock lock(m_mutex);
    const SimTime deadline = m_clock->Now() + timeout;
    size_t got = 0;
    for (;;) {
        const SimTime now = m_clock->Now();
        Advance(now);
        while (got < count && !m_out.empty() && m_out.front().at <= now) {
            out[got++] = m_out.front().value;
            m_out.pop_front();
        }
        if (got == count || now >= deadline) return got;
        std::optional<SimTime> next = NextEventLocked(false);
        const SimTime wake = next ? std::min(*next, deadline) : deadline;
        if (m_clock->IsVirtual()) {
            m_clock->SleepUntil(wake);
        } else if (next && *next <= deadline) {
            lock.unlock();
            m_clock->SleepUntil(wake);
            lock.lock();
        } else {
            // Nothing on its way: wait for another thread's write or the deadline.
            m_arrived.wait_until(lock, SteadyClock::ToSteady(wake));
        }
    }
}

size_t SimPort::Available() {
    std::unique_lock lock(m_mutex);
    const SimTime now = m_clock->Now();
    Advance(now);
    return static_cast<size_t>(
        std::count_if(m_out.begin(), m_out.end(), [now](const OutByte& b) { return b.at <= now; }));
}

void SimPort::TakeReadable(std::vector<uint8_t>& out) {
    std::unique_lock lock(m_mutex);
    const SimTime now = m_clock->Now();
    Advance(now);
    while (!m_out.empty() && FrontAnswerEnd() <= now) {
        const uint64_t answer = m_out.front().answer;
        for (; !m_out.empty() && m_out.front().answer == answer; m_out.pop_front())
            out.push_back(m_out.front().value);
    }
}

void SimPort::Flush() {
    std::unique_lock lock(m_mutex);
    Advance(m_clock->Now());
    m_out.clear();
}

void SimPort::SetHostBaud(uint32_t rate) {
    std::unique_lock lock(m_mutex);
    Advance(m_clock->Now());
    m_hostBaud = rate;
}

uint32_t SimPort::HostBaud() {
    std::unique_lock lock(m_mutex);
    return m_hostBaud;
}

void SimPort::SetWireTime(bool on) {
    std::unique_lock lock(m_mutex);
    m_wireTime = on;
}

} // namespace tessel::sim
