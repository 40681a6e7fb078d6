/*
 * Runs a randomized fault soak against camera 0 of the in-process simulated bank, driven through a
 * CCameraLink on a fake clock. A Session connects once without faults, then goes through the steps
 * in turn and draws one fault kind for each operation from a seeded mt19937_64. Each operation
 * follows the same order: prepare inputs and snapshots, inject the fault, run the step under a
 * Watchdog, clear the faults, and check the result against the camera as it then stands. The
 * outcome is tallied by fault and by step into SoakReport, which Table renders as text, and
 * recover reconnects before the next operation.
 */
#include "tests/soak/FaultSoak.h"

#include "link/CameraLink.h"
#include "model/CamDefDocument.h"
#include "model/RegisterFiles.h"
#include "sim/SimBank.h"
#include "tests/support/SimLinkClock.h"
#include "tests/support/TestSupport.h"
#include "transfer/FlashTransfer.h"
#include "transfer/PixelMapReader.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace tessel::soak {

// Indexed by the enum's value, so the names must stay in FaultKind's order; Table calls it for
// indices 0 to kFaultKindCount - 1.
const char* FaultName(FaultKind kind) {
    static const char* names[] = {"none",    "drop",       "corrupt",    "refuse",
                                  "silence", "disconnect", "flash busy", "other baud"};
    return names[static_cast<size_t>(kind)];
}

// Ten names in Step's order, looked up by the enum's value in the same way as FaultName.
const char* StepName(Step step) {
    static const char* names[] = {"connect",   "identify", "read all",   "write sample", "save .rgs",
                                  "load .rgs", "dump",     "upload LUT", "upload DPM",   "read map"};
    return names[static_cast<size_t>(step)];
}

// Sums only byFault. Every operation is counted once there and once again in byStep, so adding
// both would double the totals.
Tally SoakReport::Total() const {
    Tally t;
    for (const Tally& f : byFault) {
        t.tried += f.tried;
        t.endedCleanly += f.endedCleanly;
        t.failures += f.failures;
        t.wrongSuccesses += f.wrongSuccesses;
        t.corruptFramesTaken += f.corruptFramesTaken;
        t.halfWritten += f.halfWritten;
        t.overTime += f.overTime;
    }
    return t;
}

// Renders one row per fault kind plus an "all" row, then one row per step, then the footnote, the
// timings and the collected problems. Each row is formatted into the 160-byte buffer by snprintf,
// which cuts off anything longer.
std::string SoakReport::Table() const {
    std::ostringstream out;
    char line[160];
    // The columns follow the header's order, which differs from the field order in Tally:
    // half-written and over-time come before corrupt frames.
    const auto row = [&](const char* name, const Tally& t) {
        std::snprintf(line, sizeof line, "%-14s %7zu %13zu %9zu %15zu %12zu %10zu %15zu\n", name, t.tried,
                      t.endedCleanly, t.failures, t.wrongSuccesses, t.halfWritten, t.overTime,
                      t.corruptFramesTaken);
        out << line;
    };
    const auto header = [&](const char* first) {
        std::snprintf(line, sizeof line, "%-14s %7s %13s %9s %15s %12s %10s %15s\n", first, "tried",
                      "ended cleanly", "failures", "wrong successes", "half-written", "over time",
                      "corrupt frame*");
        out << line;
    };
    header("fault");
    for (size_t i = 0; i < kFaultKindCount; ++i) row(FaultName(static_cast<FaultKind>(i)), byFault[i]);
    row("all", Total());
    out << "\n";
    header("step");
    for (size_t i = 0; i < kStepCount; ++i) row(StepName(static_cast<Step>(i)), byStep[i]);
    out << "\n* a read that took a command or an answer corrupted on the way into another valid frame\n"
           "  (a changed address or data byte): frames carry no check, so no reader can tell; these\n"
           "  are not counted as wrong successes\n";
    // longestWall and longestCamera are maxima of single operations taken in Run; totalWall covers
    // the whole loop.
    out << "\nlongest step: " << longestWall.count() << " ms wall, " << longestCamera.count()
        << " ms camera time; whole soak " << totalWall.count() << " ms\n";
    for (const std::string& p : problems) out << "  " << p << "\n";
    return out.str();
}

namespace {

using Clock = std::chrono::steady_clock;

// success is the step's own verdict. check sets wrong and half afterwards, and note collects the
// reason shown in the problems list.
struct Result {
    bool success = false;
    bool wrong = false; // the success is not true
    bool half = false;  // a file was left changed or a stray file appeared
    std::string note;
};

// Log entries may span lines; each problem entry must stay on one line of the table.
std::string oneLine(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

// Returns nullopt when the file cannot be opened, so a snapshot tells an absent file apart from an
// empty one.
std::optional<std::string> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Aborts the process when one step runs far beyond its bound: a hang.
class Watchdog {
public:
    // m_thread is declared last, so the mutex, condition variable and flags that run() uses are
    // constructed before the thread starts.
    explicit Watchdog(std::chrono::milliseconds limit) : m_limit(limit), m_thread([this] { run(); }) {}
    // m_done is set under the lock and the thread is woken at once; without the notify, the thread
    // would still notice within one second of waiting.
    ~Watchdog() {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    // Arms the timer for one step; End disarms it, so time spent between steps is never counted.
    void Begin(std::string what) {
        std::lock_guard lock(m_mutex);
        m_what = std::move(what);
        m_started = Clock::now();
        m_running = true;
    }
    void End() {
        std::lock_guard lock(m_mutex);
        m_running = false;
    }

private:
    // Wakes at least once a second, so a step is caught between its limit and about one second
    // after. abort stops the whole process without unwinding, because a hung step cannot be
    // returned from.
    void run() {
        std::unique_lock lock(m_mutex);
        while (!m_done) {
            m_wake.wait_for(lock, std::chrono::seconds(1));
            if (m_running && Clock::now() - m_started > m_limit) {
                std::fprintf(stderr, "fault soak: hang in %s\n", m_what.c_str());
                std::abort();
            }
        }
    }
    std::chrono::milliseconds m_limit;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::string m_what;
    Clock::time_point m_started;
    bool m_running = false;
    bool m_done = false;
    std::thread m_thread;
};

class Session {
public:
    // The bank is reset before the fake clock is taken, and the operator and clock are attached
    // before the catalogue is loaded. The constructor throws if the catalogue does not load or if
    // the fault-free camera does not connect and identify, so a soak never starts from a broken
    // baseline. m_files lists every file the folder may hold; check reports any other file as
    // stray.
    explicit Session(const SoakOptions& options) : m_opt(options), m_rng(options.seed) {
        sim::SimBank& bank = Bank();
        bank.Reset();
        m_fake = &bank.UseFakeClock();
        m_clock = std::make_unique<test::SimLinkClock>(*m_fake);
        m_link = std::make_unique<CCameraLink>();
        m_link->SetOperator(m_op);
        m_link->SetClock(*m_clock);
        m_doc = CamDefDocument::LoadResource(kCamDefStandard, m_op);
        if (!m_doc || m_link->LoadCatalogue(m_doc) != 0) throw std::runtime_error("no catalogue");
        if (!connect() || m_link->CheckConnectedCamera() != 0)
            throw std::runtime_error("the simulated camera does not answer without faults");
        collectParams();
        m_files = {path("session.rgs"),   path("reference.rgs"), path("sample.rgs"), path("dump.txt"),
                   path("reference.txt"), path("table.lut"),     path("pixels.dpm"), path("read.dpm")};
    }
    // The link is destroyed before the bank is reset, so it is gone before the port it used is
    // cleared.
    ~Session() {
        m_link.reset();
        Bank().Reset();
    }

    void Run(SoakReport& report) {
        // The watchdog's limit is ten times the per-step wall bound. A step that is merely slow is
        // counted as over time, and only a far longer one aborts.
        Watchdog watchdog(m_opt.wallBound * 10);
        const auto soakStart = Clock::now();
        for (size_t i = 0; i < m_opt.operations; ++i) {
            // Steps rotate and faults are drawn, so over many operations every step meets every
            // fault. With 25 operations and ten steps, for example, each step runs two or three
            // times.
            const Step step = static_cast<Step>(i % kStepCount);
            const auto fault =
                static_cast<FaultKind>(std::uniform_int_distribution<size_t>(0, kFaultKindCount - 1)(m_rng));
            prepare(step);
            inject(fault);
            watchdog.Begin(std::string(StepName(step)) + " under " + FaultName(fault));
            const auto wallStart = Clock::now();
            const auto cameraStart = m_fake->Now();
            // The operator's log is cleared so that, on failure, its last entry belongs to this
            // step and can serve as the note.
            m_op.Clear();
            Result r = run(step);
            if (!r.success && r.note.empty() && !m_op.Log().empty()) r.note = oneLine(m_op.Log().back().text);
            const auto wall = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - wallStart);
            const auto camera =
                std::chrono::duration_cast<std::chrono::milliseconds>(m_fake->Now() - cameraStart);
            watchdog.End();
            // Faults are cleared before check, so the check's own reads and its reference files
            // are not disturbed.
            clearFaults();
            check(step, r); // against the camera as it is, without faults
            // A read whose frame or answer was corrupted into another valid
            // one: the protocol carries no check, so it is counted apart.
            // (The defect map's words are read until two reads in a row agree,
            // but a fault that changes every Nth byte can change both alike.)
            bool corruptFrame = false;
            // Only read steps are reclassified. A wrong success from a write, a file step or an
            // upload stays wrong even under Corrupt.
            if (r.wrong && m_corruptFrames &&
                (step == Step::ReadAll || step == Step::Identify || step == Step::ReadMap)) {
                r.wrong = false;
                corruptFrame = true;
            }

            // Wall time and fake-clock camera time are bounded separately; exceeding either one
            // makes the operation over time.
            const bool overTime = wall > m_opt.wallBound || camera > m_opt.cameraBound;
            for (Tally* t :
                 {&report.byFault[static_cast<size_t>(fault)], &report.byStep[static_cast<size_t>(step)]}) {
                ++t->tried;
                t->failures += !r.success;
                t->wrongSuccesses += r.wrong;
                t->corruptFramesTaken += corruptFrame;
                t->halfWritten += r.half;
                t->overTime += overTime;
                // A clean end means nothing wrong, nothing half-written and not over time. A
                // failure that meets all three still counts as clean, because refusing under a
                // fault is allowed.
                t->endedCleanly += !r.wrong && !r.half && !overTime;
            }
            // A failure with no fault injected is always a problem, even when it ended cleanly. At
            // most 50 problems are kept.
            if ((r.wrong || r.half || overTime || corruptFrame || (fault == FaultKind::None && !r.success)) &&
                report.problems.size() < 50)
                report.problems.push_back(
                    "#" + std::to_string(i) + " " + StepName(step) + " under " + FaultName(fault) + ": " +
                    (r.success ? r.note : "failed " + r.note) + " (" + std::to_string(wall.count()) + " ms)");
            report.longestWall = std::max(report.longestWall, wall);
            report.longestCamera = std::max(report.longestCamera, camera);
            // recover runs after the timings are taken, so reconnecting never counts against the
            // step.
            recover(fault);
        }
        report.totalWall = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - soakStart);
    }

private:
    static sim::SimBank& Bank() { return sim::SimBank::Process(); }
    sim::SimCamera& Camera() { return Bank().Camera(0); }
    std::string path(const std::string& name) const { return m_opt.folder + "/" + name; }
    uint32_t peek(uint16_t address) { return Camera().Peek(address, m_fake->Now()); }
    // Both bounds are inclusive.
    uint32_t random(uint32_t lo, uint32_t hi) {
        return std::uniform_int_distribution<uint32_t>(lo, hi)(m_rng);
    }

    // Both opening the in-process API and checking port 0 must return 0 for the connection to
    // count.
    bool connect() {
        if (m_link->InitWithApi("in-process clser", sim::InProcessClSerialApi()) != 0) return false;
        return m_link->CheckPort(0) == 0;
    }

    // The parameters the camera holds, and those a sample write may change:
    // plain numbers of the workspace with limits.
    void collectParams() {
        // Asks for the count with a null buffer first, then fills a vector of that size.
        uint32_t count = 0;
        m_link->GetParametersList(nullptr, &count);
        std::vector<_KivStParam> params(count);
        m_link->GetParametersList(params.data(), &count);
        for (const _KivStParam& p : params) {
            RegisterBinding b;
            // Local parameters and parameters without a register binding are skipped, so every
            // listed name can be decoded from a register.
            if (p.access == KivAccess_Local || m_link->GetLinkedData(p.name, &b, sizeof b) != KivOk) continue;
            if (p.access == KivAccess_ReadOnly || p.access == KivAccess_ReadWrite)
                m_readable.push_back(p.name);
            // A sample may only pick writable integers in the workspace whose range holds fewer
            // than 65536 values, whose address lies below 0x6000, and whose both ends the camera
            // accepts. Fewer than three such parameters throws, because each sample picks three.
            if (p.access == KivAccess_ReadWrite && p.type == KivParam_Int && b.workspace && p.nMax > p.nMin &&
                p.nMax - p.nMin < 0x10000 && b.address < 0x6000 && cameraTakes(p))
                m_writable.push_back(p.name);
        }
        if (m_writable.size() < 3) throw std::runtime_error("too few parameters for a sample");
    }

    // Whether the camera takes both ends of the parameter's range (its own
    // limits may be narrower than the document's); the value is restored.
    bool cameraTakes(const _KivStParam& p) {
        // The old value is written back whatever the two probes returned, so probing leaves the
        // camera as it was.
        int64_t was = 0;
        if (m_link->GetParamInt(p.name, was) != 0) return false;
        const bool takes =
            m_link->SetParamInt(p.name, p.nMin, true) == 0 && m_link->SetParamInt(p.name, p.nMax, true) == 0;
        m_link->SetParamInt(p.name, was, true);
        return takes;
    }

    RegisterBinding bindingOf(const std::string& name) const {
        RegisterBinding b;
        m_link->GetLinkedData(name, &b, sizeof b);
        return b;
    }

    // The values the camera holds for the parameters a step changes.
    KivValue cameraValue(const std::string& name) {
        // Decodes the raw register that peek reads from the simulated camera directly, not over
        // the wire. This makes it the reference that check compares the link's values against.
        _KivStParam p;
        m_link->GetParamData(name, &p);
        const RegisterBinding b = bindingOf(name);
        return DecodeParamValue(p, b, peek(b.address));
    }

    // ---- faults ----
    void inject(FaultKind fault) {
        // The port is locked while its faults change, and every fault field is reset first, so
        // only the drawn kind is active. A coin picks whether the outgoing or incoming direction
        // is affected.
        sim::SimPort& port = Bank().Port(0);
        auto lock = port.Lock();
        sim::Faults& f = port.Camera().GetFaults();
        f = {};
        const bool out = random(0, 1) == 0;
        // Remembered for Run, which reclassifies corrupted reads under this kind only.
        m_corruptFrames = fault == FaultKind::Corrupt;
        switch (fault) {
        case FaultKind::None:
            break;
        case FaultKind::Drop:
            (out ? f.dropOut : f.dropIn) = random(5, 400);
            break;
        case FaultKind::Corrupt:
            (out ? f.corruptOut : f.corruptIn) = random(5, 400);
            break;
        case FaultKind::Refuse:
            f.refuseCode = static_cast<int>(random(1, 8));
            break;
        case FaultKind::Silence:
            f.silent = true;
            break;
        case FaultKind::Disconnect:
            f.disconnectAfter = random(0, 30000);
            break;
        case FaultKind::FlashBusy:
            f.flashBusy = true;
            break;
        case FaultKind::OtherBaud: {
            // Draws until the rate differs from the camera's current one, then power-cycles the
            // camera. At most one of the five rates can equal the current one, so the loop ends.
            static constexpr uint32_t kRates[] = {9600, 19200, 38400, 57600, 115200};
            uint32_t rate = port.Camera().Baud();
            while (rate == port.Camera().Baud()) rate = kRates[random(0, 4)];
            f.onlyBaud = rate;
            port.Camera().PowerCycle(m_fake->Now());
            break;
        }
        case FaultKind::Count:
            break;
        }
    }

    void clearFaults() {
        sim::SimPort& port = Bank().Port(0);
        auto lock = port.Lock();
        port.Camera().GetFaults() = {};
    }

    // Back to a camera that answers and a link that knows it, for the next step.
    void recover(FaultKind fault) {
        sim::SimPort& port = Bank().Port(0);
        if (fault == FaultKind::OtherBaud) {
            auto lock = port.Lock();
            port.Camera().PowerCycle(m_fake->Now());
        }
        m_fake->Advance(std::chrono::seconds(1)); // partial frames time out, flash operations end
        port.Flush();
        bool ping = false;
        if (port.HostBaud() != Camera().Baud() || m_link->GetParamBool("Ping", ping) != 0 || !ping) {
            if (!connect()) throw std::runtime_error("the camera did not come back");
        }
        if (!m_link->IsConnected() && (m_link->CheckConnectedCamera() != 0 || !m_link->IsConnected()))
            throw std::runtime_error("the camera was not identified again");
    }

    // ---- the steps ----
    // Inputs of a step, made before its fault is injected.
    void prepare(Step step) {
        switch (step) {
        case Step::LoadFile: {
            // Supervisor mode, the bracket, three fields set to new values in
            // their registers as the camera holds them, bracket off, supervisor off.
            std::string text = "57 6014 5c3e91d7\n57 6034 00000001\n";
            // Three random fields are merged by register. A second field in the same register
            // builds on the value already planned and widens the mask. For example, masks 0x00FF
            // and 0xFF00 at one address leave a single line for it with mask 0xFFFF.
            m_expected.clear();
            for (int k = 0; k < 3; ++k) {
                const std::string& name = m_writable[random(0, static_cast<uint32_t>(m_writable.size() - 1))];
                _KivStParam p;
                m_link->GetParamData(name, &p);
                const RegisterBinding b = bindingOf(name);
                const uint32_t field = random(static_cast<uint32_t>(p.nMin), static_cast<uint32_t>(p.nMax));
                // The field's mask moved to its place in the register; the drawn value is masked
                // as well, so it cannot touch neighbouring bits.
                const uint32_t mask = ShiftLeft(b.mask, b.shift);
                const uint32_t base =
                    m_expected.count(b.address) ? m_expected[b.address].first : peek(b.address);
                const uint32_t value = (base & ~mask) | (ShiftLeft(field, b.shift) & mask);
                auto& [v, m] = m_expected[b.address];
                v = value;
                m |= mask;
            }
            // m_expected is a map, so the file gets one line per register in ascending address
            // order.
            for (const auto& [address, vm] : m_expected) {
                char line[40];
                std::snprintf(line, sizeof line, "57 %04X %08X\n", address, vm.first);
                text += line;
            }
            text += "57 6034 00000000\n57 6014 00000000\n";
            WriteFile(path("sample.rgs"), text);
            break;
        }
        case Step::UploadLut: {
            std::string text = ":Table\r\n";
            // 64 lines of index and value, with values drawn from 0 to 4095.
            for (int i = 0; i < 64; ++i)
                text += std::to_string(i) + "," + std::to_string(random(0, 4095)) + "\r\n";
            WriteFile(path("table.lut"), text);
            break;
        }
        case Step::UploadDpm: {
            std::string text = ":Table\r\n";
            // Twelve coordinate pairs, the first drawn from 0 to 639 and the second from 0 to 479.
            for (int i = 0; i < 12; ++i)
                text += std::to_string(random(0, 639)) + "," + std::to_string(random(0, 479)) + "\r\n";
            WriteFile(path("pixels.dpm"), text);
            break;
        }
        default:
            break;
        }
        // The files and sector 5 are captured after this step's inputs are written, so a file
        // prepare just wrote does not count as changed by the step.
        m_snapshot.clear();
        for (const std::string& f : m_files) m_snapshot[f] = ReadFile(f);
        m_sector5Before = sector(flash::kSector5Base, flash::kSector5End);
    }

    // Collects 32-bit words from `from` up to, but not including, `to`, four bytes at a time.
    std::vector<uint32_t> sector(uint32_t from, uint32_t to) {
        std::vector<uint32_t> words;
        for (uint32_t a = from; a < to; a += 4) words.push_back(Camera().ParamFlash().WordAt(a));
        return words;
    }

    flash::Hooks hooks() { return flash::Hooks{m_clock.get(), nullptr, {}}; }

    Result run(Step step) {
        Result r;
        switch (step) {
        case Step::Connect: {
            // Connect succeeds only if the port opens and Ping then reads true.
            r.success = connect();
            bool ping = false;
            r.success = r.success && m_link->GetParamBool("Ping", ping) == 0 && ping;
            break;
        }
        case Step::Identify:
            // The identification's outcome is the link's connected state.
            r.success = m_link->CheckConnectedCamera() == 0 && m_link->IsConnected();
            break;
        case Step::ReadAll: {
            r.success = true;
            for (const std::string& name : m_readable) {
                _KivStParam p;
                // One failed read marks the step failed, but every remaining parameter is still
                // read.
                if (m_link->GetParamData(name, &p) != 0 || m_link->GetParamFromCamera(p) != 0)
                    r.success = false;
            }
            break;
        }
        case Step::WriteSample: {
            // Set, then read back, as the option dialogs show a value.
            r.success = true;
            m_written.clear();
            for (int k = 0; k < 3; ++k) {
                const std::string& name = m_writable[random(0, static_cast<uint32_t>(m_writable.size() - 1))];
                _KivStParam p;
                m_link->GetParamData(name, &p);
                const int64_t value = random(static_cast<uint32_t>(p.nMin), static_cast<uint32_t>(p.nMax));
                int64_t back = -1;
                // Only values confirmed by reading them back are stored in m_written, and check
                // then compares those against the camera.
                if (m_link->SetParamInt(name, value, true) != 0 || m_link->GetParamInt(name, back) != 0 ||
                    back != value)
                    r.success = false;
                else
                    m_written[name] = value;
            }
            break;
        }
        case Step::SaveFile:
            r.success = m_link->SaveWorkspaceToFile(path("session.rgs")) == 0;
            break;
        case Step::LoadFile:
            r.success = m_link->LoadWorkspaceFromFile(path("sample.rgs")) == 0;
            break;
        case Step::Dump:
            r.success = m_link->WriteRegisterDump(path("dump.txt")) == 0;
            break;
        case Step::UploadLut:
        case Step::UploadDpm:
            r.success = upload(step == Step::UploadLut ? kTypeLut1 : kTypeDpm,
                               path(step == Step::UploadLut ? "table.lut" : "pixels.dpm"), r);
            break;
        case Step::ReadMap: {
            // The map file is written only when the read itself succeeded, so a failed read leaves
            // read.dpm as it was.
            m_map = ReadPixelMap(*m_link, PixelMapKind::Dead, hooks());
            std::string error;
            r.success = m_map.Ok() && WritePixelMapFile(path("read.dpm"), m_map.pixels, error);
            break;
        }
        case Step::Count:
            break;
        }
        return r;
    }

    // Load converts the file into an image, which is kept for check. Step is called at most 200000
    // times; a transfer still busy after that is cancelled and fails. Any other ending than
    // Completed fails too, with the journal's last line as the note.
    bool upload(int code, const std::string& file, Result& r) {
        CFlashTransfer transfer(*m_link, m_op, hooks());
        if (transfer.Load(code, file, CameraFactsOf(*m_link)) != 0) return false;
        m_image = transfer.Image();
        size_t steps = 0;
        while (transfer.IsBusy() && steps++ < 200000) transfer.Step();
        if (transfer.IsBusy()) {
            r.note = "the transfer did not end";
            transfer.Cancel();
            return false;
        }
        if (transfer.GetOutcome() == CFlashTransfer::Outcome::Completed) return true;
        if (!transfer.Journal().empty()) r.note = transfer.Journal().back();
        return false;
    }

    // ---- what a success must mean ----
    void check(Step step, Result& r) {
        const auto wrong = [&](std::string note) {
            r.wrong = true;
            r.note = std::move(note);
        };
        // Only successes are judged wrong. The file checks after the switch run for every outcome.
        if (r.success) {
            switch (step) {
            case Step::Connect:
                if (Bank().Port(0).HostBaud() != Camera().Baud())
                    wrong("connected at another rate than the camera's");
                break;
            case Step::Identify:
                if (m_link->ModelName() != Camera().Model().name ||
                    m_link->SerialNumber() != Camera().Model().serial)
                    wrong("identified as " + m_link->ModelName() + " / " + m_link->SerialNumber());
                break;
            case Step::ReadAll:
                // Compares the value the link holds after the read with the decoded register, over
                // the writable parameters, and reports only the first mismatch.
                for (const std::string& name : m_writable) {
                    KivValue held;
                    m_link->PeekParam(name, held);
                    if (held.i != cameraValue(name).i) {
                        wrong(name + " read as " + std::to_string(held.i) + ", camera holds " +
                              std::to_string(cameraValue(name).i));
                        break;
                    }
                }
                break;
            case Step::WriteSample:
                for (const auto& [name, value] : m_written)
                    if (cameraValue(name).i != value) {
                        wrong(name + " written as " + std::to_string(value) + ", camera holds " +
                              std::to_string(cameraValue(name).i));
                        break;
                    }
                break;
            case Step::SaveFile:
            case Step::Dump: {
                // The same file, written again without faults, from what the program holds.
                const bool dump = step == Step::Dump;
                const std::string written = path(dump ? "dump.txt" : "session.rgs");
                const std::string reference = path(dump ? "reference.txt" : "reference.rgs");
                const int again =
                    dump ? m_link->WriteRegisterDump(reference) : m_link->SaveWorkspaceToFile(reference);
                const auto a = ReadFile(written), b = ReadFile(reference);
                const auto lines = [](const std::optional<std::string>& s) {
                    return s ? std::count(s->begin(), s->end(), '\n') : -1;
                };
                if (again != 0 || !a || lines(a) != lines(b)) wrong("the file is not whole");
                if (!dump && a != b) wrong("the file differs from what the program holds");
                m_snapshot[reference] = b; // written by the check
                break;
            }
            case Step::LoadFile:
                // Only the bits the file's fields cover are compared, so other bits of the same
                // register may differ.
                for (const auto& [address, vm] : m_expected)
                    if ((peek(address) & vm.second) != (vm.first & vm.second)) {
                        char text[80];
                        std::snprintf(text, sizeof text, "register %04X holds %08X, the file %08X", address,
                                      peek(address), vm.first);
                        wrong(text);
                        break;
                    }
                break;
            case Step::UploadLut: {
                // The image's words must sit from the start of its first sector, one word per four
                // bytes, for uploadWords words.
                const uint32_t base = static_cast<uint32_t>(m_image.target.firstSector) * kSectorBytes;
                for (size_t k = 0; k < m_image.uploadWords; ++k)
                    if (Camera().ParamFlash().WordAt(base + 4 * static_cast<uint32_t>(k)) !=
                        m_image.words[k]) {
                        wrong("LUT word " + std::to_string(k) + " differs in the flash");
                        break;
                    }
                break;
            }
            case Step::UploadDpm: {
                // The map's words as converted, every other word of the sector as it was.
                const std::vector<uint32_t> now = sector(flash::kSector5Base, flash::kSector5End);
                for (size_t k = 0; k < now.size(); ++k) {
                    // Words inside kDpmArea must equal the converted image, and every word outside
                    // it must equal the copy taken in prepare.
                    const bool map = k >= kDpmArea.first && k < kDpmArea.first + kDpmArea.count;
                    const uint32_t expected = map ? m_image.words[k] : m_sector5Before[k];
                    if (now[k] != expected) {
                        wrong("sector-5 word " + std::to_string(k) + (map ? " (map)" : " (kept)") +
                              " differs in the flash");
                        break;
                    }
                }
                break;
            }
            case Step::ReadMap: {
                std::vector<PixelRow> expected;
                const PixelMapArea area = AreaOf(PixelMapKind::Dead);
                // The expected map is rebuilt from the flash: read words up to the first 0 or
                // 0xFFFFFFFF, and unpack each word into its pixel rows, up to pages × 64 words.
                for (uint32_t k = 0; k < static_cast<uint32_t>(area.pages) * 64; ++k) {
                    const uint32_t w =
                        Camera().ParamFlash().WordAt(flash::kSector5Base + area.offset + 4 * k);
                    if (w == 0 || w == 0xFFFFFFFF) break;
                    for (const PixelRow& p : UnpackPairWord(w)) expected.push_back(p);
                }
                if (m_map.pixels != expected) wrong("the map read differs from the flash");
                break;
            }
            case Step::Count:
                break;
            }
        }
        // Files: a failed step leaves each file as it was; nothing else appears.
        for (const std::string& f : m_files) {
            // These are the files a successful step may change; the reference files may change on
            // any success, because check rewrites them. After a failure every file must match its
            // snapshot, and an absent file must still be absent.
            const bool written = r.success && ((step == Step::SaveFile && f == path("session.rgs")) ||
                                               (step == Step::Dump && f == path("dump.txt")) ||
                                               (step == Step::ReadMap && f == path("read.dpm")) ||
                                               f == path("reference.rgs") || f == path("reference.txt"));
            if (!written && ReadFile(f) != m_snapshot[f]) {
                r.half = true;
                r.note += " " + f + " changed by a failed step";
            }
        }
        // Paths are compared as strings, so an entry counts as known only if the iterator spells
        // it exactly as path() does.
        for (const auto& entry : std::filesystem::directory_iterator(m_opt.folder))
            if (std::find(m_files.begin(), m_files.end(), entry.path().string()) == m_files.end()) {
                r.half = true;
                r.note += " stray file " + entry.path().filename().string();
            }
    }

    SoakOptions m_opt;
    // Set by inject and read by Run for the same operation.
    bool m_corruptFrames = false; // the step's fault corrupts bytes on the wire
    std::mt19937_64 m_rng;
    test::ScriptedOperator m_op;
    sim::FakeClock* m_fake = nullptr;
    std::unique_ptr<test::SimLinkClock> m_clock;
    std::shared_ptr<CamDefDocument> m_doc;
    std::unique_ptr<CCameraLink> m_link;
    std::vector<std::string> m_readable, m_writable, m_files;
    std::map<std::string, std::optional<std::string>> m_snapshot;
    // Filled by prepare for LoadFile and read back by check.
    std::map<uint16_t, std::pair<uint32_t, uint32_t>> m_expected; // load: address -> value, mask
    // The confirmed values of the last WriteSample, by parameter name.
    std::map<std::string, int64_t> m_written;
    // Sector 5 as it was before the step, used to check the words an upload must not touch.
    std::vector<uint32_t> m_sector5Before;
    UploadImage m_image;
    PixelMapRead m_map;
};

} // namespace

// The Session constructor may throw before any step runs; its destructor resets the bank once the
// report is filled.
SoakReport RunSoak(const SoakOptions& options) {
    SoakReport report;
    Session session(options);
    session.Run(report);
    return report;
}

} // namespace tessel::soak
