/*
 * Keeps one slot per simulated Camera Link serial port and answers the serial calls against those
 * slots. Each slot holds a model, options, an optional camera definition path and the SimPort
 * built from them. Configuration text goes through Apply, which splits it into statements that
 * ApplyStatement dispatches by key, changing slots and rebuilding ports. Rebuild makes a fresh
 * camera and port, carrying over the faults and host baud of the port it replaces. SerialInit
 * hands out handles owned by m_handles. Every later call finds its port through Lookup, whose
 * shared pointer keeps that port alive through a rebuild during the call.
 */
#include "sim/SimBank.h"

#include <cctype>
#include <fstream>
#include <sstream>

namespace tessel::sim {
namespace {

// GetSupportedBaudRates reports this mask unchanged for every port.
constexpr uint32_t kSupportedRateBits = 0x1F; // 9600 .. 115200

std::string_view Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// Every separator ends a part, so empty parts stay: "a;;b" gives "a", "", "b", and empty text
// gives one empty part; the callers drop them.
std::vector<std::string_view> Split(std::string_view s, std::string_view separators) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (size_t i = 0; i <= s.size(); ++i) {
        if (i == s.size() || separators.find(s[i]) != std::string_view::npos) {
            parts.push_back(Trim(s.substr(start, i - start)));
            start = i + 1;
        }
    }
    return parts;
}

// Only these exact lowercase words count; "On" gives nullopt.
std::optional<bool> ParseSwitch(std::string_view v) {
    if (v == "on" || v == "true" || v == "1" || v == "yes") return true;
    if (v == "off" || v == "false" || v == "0" || v == "no") return false;
    return std::nullopt;
}

} // namespace

SimBank::SimBank() : m_clock(std::make_shared<SteadyClock>()) {
    Reset();
}

// A function-local static, built on the first call; C++ makes that first construction thread-safe.
SimBank& SimBank::Process() {
    static SimBank bank;
    return bank;
}

void SimBank::Reset() {
    std::lock_guard lock(m_mutex);
    // Clearing the handles first makes every outstanding reference unknown to Lookup. The bank
    // then returns to three ports with the mono, color and sdi models, wire time off and a steady
    // clock.
    m_handles.clear();
    m_clock = std::make_shared<SteadyClock>();
    m_wireTime = false;
    m_slots.clear();
    for (const char* key : {"mono", "color", "sdi"}) {
        Slot slot;
        slot.model = *FindModel(key);
        Rebuild(slot);
        m_slots.push_back(std::move(slot));
    }
}

void SimBank::Rebuild(Slot& slot) {
    // Faults are read from the old camera before it is replaced. The file is read before slot.port
    // changes, so an unreadable path throws with the old port still in place.
    std::optional<Faults> faults;
    if (slot.port) faults = slot.port->Camera().GetFaults();
    std::unique_ptr<SimCamera> camera;
    if (slot.camDefPath.empty()) {
        camera = std::make_unique<SimCamera>(slot.model, m_clock->Now(), slot.options);
    } else {
        std::ifstream in(slot.camDefPath, std::ios::binary);
        if (!in) throw CamDefError("cannot read " + slot.camDefPath);
        std::stringstream text;
        text << in.rdbuf();
        camera = std::make_unique<SimCamera>(slot.model, text.str(), m_clock->Now(), slot.options);
    }
    if (faults) camera->GetFaults() = *faults;
    // A nonzero onlyBaud fault sets the new camera's baud to that value.
    if (camera->GetFaults().onlyBaud) camera->SetBaud(camera->GetFaults().onlyBaud);
    // A new slot starts at 9600, the rate at which SerialInit opens ports.
    uint32_t hostBaud = slot.port ? slot.port->HostBaud() : 9600;
    slot.port = std::make_shared<SimPort>(std::move(camera), m_clock);
    slot.port->SetWireTime(m_wireTime);
    slot.port->SetHostBaud(hostBaud);
}

void SimBank::RebuildAll() {
    for (Slot& slot : m_slots) Rebuild(slot);
}

void SimBank::SetPortCount(size_t count) {
    std::lock_guard lock(m_mutex);
    while (m_slots.size() > count) m_slots.pop_back();
    // Shrinking drops trailing slots. Growing picks Models() in turn by slot number, so with N
    // models, port N gets model 0 again.
    while (m_slots.size() < count) {
        // Further ports repeat the built-in models in order.
        Slot slot;
        slot.model = Models()[m_slots.size() % Models().size()];
        Rebuild(slot);
        m_slots.push_back(std::move(slot));
    }
    // Handles of removed ports are erased, so their references fail Lookup from then on.
    for (auto it = m_handles.begin(); it != m_handles.end();)
        it = it->second->port >= count ? m_handles.erase(it) : std::next(it);
}

void SimBank::SetModel(size_t port, const SimModel& model) {
    std::lock_guard lock(m_mutex);
    // at() throws for a bad port; ApplyStatement turns that into an error message.
    Slot& slot = m_slots.at(port);
    slot.model = model;
    Rebuild(slot);
}

void SimBank::SetInUse(size_t port, bool inUse) {
    std::lock_guard lock(m_mutex);
    m_slots.at(port).inUse = inUse;
}

void SimBank::SetWireTime(bool on) {
    std::lock_guard lock(m_mutex);
    // Stored so that ports built later by Rebuild get the same setting.
    m_wireTime = on;
    for (Slot& slot : m_slots) slot.port->SetWireTime(on);
}

// Every port is rebuilt around the new clock; Rebuild keeps faults and host baud, but each camera
// starts anew. The clock stays alive while the bank or a port shares it.
FakeClock& SimBank::UseFakeClock() {
    std::lock_guard lock(m_mutex);
    auto clock = std::make_shared<FakeClock>();
    m_clock = clock;
    RebuildAll();
    return *clock;
}

void SimBank::UseRealClock() {
    std::lock_guard lock(m_mutex);
    m_clock = std::make_shared<SteadyClock>();
    RebuildAll();
}

size_t SimBank::PortCount() const {
    std::lock_guard lock(m_mutex);
    return m_slots.size();
}

// Returns the port current now; a later Rebuild of the slot puts a new one in its place.
SimPort& SimBank::Port(size_t port) {
    std::lock_guard lock(m_mutex);
    return *m_slots.at(port).port;
}

bool SimBank::IsOpen(size_t port) const {
    std::lock_guard lock(m_mutex);
    return m_slots.at(port).open;
}

template <typename F>
std::optional<std::string> SimBank::ForPorts(std::string_view which, F&& f) {
    // "*" runs f on each port in order and stops at the first error, leaving the earlier ports
    // changed; a number must name an existing port.
    if (which == "*") {
        for (size_t i = 0; i < m_slots.size(); ++i)
            if (auto e = f(i)) return e;
        return std::nullopt;
    }
    std::optional<int64_t> n = ParseDocInt(which);
    if (!n || *n < 0 || static_cast<size_t>(*n) >= m_slots.size())
        return "no port <" + std::string(which) + "> (ports 0.." + std::to_string(m_slots.size() - 1) +
               ", or *)";
    return f(static_cast<size_t>(*n));
}

// Statements are separated by newlines or ';', and '#' cuts the rest of a statement. A failing
// statement does not stop the rest: "ports = 2; bogus" applies ports and returns "<bogus>: unknown
// setting <bogus>". Messages are joined by newlines.
std::optional<std::string> SimBank::Apply(std::string_view text) {
    std::string errors;
    for (std::string_view line : Split(text, "\n;")) {
        line = Trim(line.substr(0, line.find('#')));
        if (line.empty()) continue;
        if (std::optional<std::string> e = ApplyStatement(line))
            errors += "<" + std::string(line) + ">: " + *e + "\n";
    }
    if (errors.empty()) return std::nullopt;
    errors.pop_back();
    return errors;
}

std::optional<std::string> SimBank::ApplyStatement(std::string_view statement) {
    std::lock_guard lock(m_mutex);
    // The grammar is "key [port] = value": "fault 0 = silent" gives key fault, port 0, value
    // silent. Without '=' the value is empty, and without a port word the port is "*". Keys that
    // are not per port ignore the port word.
    const size_t eq = statement.find('=');
    std::string_view left = Trim(statement.substr(0, eq));
    std::string_view value =
        eq == std::string_view::npos ? std::string_view() : Trim(statement.substr(eq + 1));
    std::vector<std::string_view> words = Split(left, " \t");
    std::erase(words, std::string_view());
    if (words.empty()) return "no setting named";
    std::string_view key = words[0];
    std::string_view port = words.size() > 1 ? words[1] : std::string_view("*");
    if (words.size() > 2) return std::string("too many words before '='");
    // A statement whose port is given runs on the camera behind the port lock.
    auto onCamera = [&](auto&& f) {
        return ForPorts(port, [&](size_t i) -> std::optional<std::string> {
            auto portLock = m_slots[i].port->Lock();
            return f(m_slots[i], m_slots[i].port->Camera());
        });
    };
    auto number = [&]() { return ParseDocInt(value); };
    try {
        if (key == "ports") {
            std::optional<int64_t> n = number();
            if (!n || *n < 1 || *n > 64) return std::string("ports needs a count 1..64");
            SetPortCount(static_cast<size_t>(*n));
            return std::nullopt;
        }
        if (key == "port") {
            std::optional<SimModel> model = FindModel(value);
            if (!model) return "unknown model <" + std::string(value) + ">";
            return ForPorts(port, [&](size_t i) -> std::optional<std::string> {
                SetModel(i, *model);
                return std::nullopt;
            });
        }
        if (key == "in-use") {
            // The list replaces the whole set: ports not named become free, "none" or empty frees
            // all, and any bad item returns before a slot changes.
            std::vector<bool> inUse(m_slots.size(), false);
            if (value != "none" && !value.empty()) {
                for (std::string_view item : Split(value, ",")) {
                    std::optional<int64_t> n = ParseDocInt(item);
                    if (!n || *n < 0 || static_cast<size_t>(*n) >= m_slots.size())
                        return "no port <" + std::string(item) + ">";
                    inUse[static_cast<size_t>(*n)] = true;
                }
            }
            for (size_t i = 0; i < m_slots.size(); ++i) m_slots[i].inUse = inUse[i];
            return std::nullopt;
        }
        if (key == "wire-time") {
            std::optional<bool> on = ParseSwitch(value);
            if (!on) return std::string("wire-time needs on or off");
            SetWireTime(*on);
            return std::nullopt;
        }
        if (key == "clock") {
            if (value == "fake")
                UseFakeClock();
            else if (value == "real")
                UseRealClock();
            else
                return std::string("clock needs real or fake");
            return std::nullopt;
        }
        if (key == "baud") {
            uint32_t rate = static_cast<uint32_t>(number().value_or(0));
            if (!BitOfRate(rate)) return std::string("baud needs 9600, 19200, 38400, 57600 or 115200");
            // The rate goes into the slot's options, which later rebuilds use, into the live
            // camera's options, and into its current baud.
            return onCamera([&](Slot& slot, SimCamera& camera) -> std::optional<std::string> {
                slot.options.initialBaud = rate;
                camera.Options().initialBaud = rate;
                camera.SetBaud(rate);
                return std::nullopt;
            });
        }
        if (key == "fault") {
            return onCamera([&](Slot&, SimCamera& camera) -> std::optional<std::string> {
                // Items are comma separated; the first bad one stops the statement, with the
                // earlier items on that port already in effect.
                for (std::string_view item : Split(value, ","))
                    if (auto e = ApplyFault(item, camera.GetFaults())) return e;
                if (camera.GetFaults().onlyBaud) camera.SetBaud(camera.GetFaults().onlyBaud);
                return std::nullopt;
            });
        }
        if (key == "camdef") {
            return ForPorts(port, [&](size_t i) -> std::optional<std::string> {
                // The path is stored before Rebuild reads it; an empty value builds the camera
                // from the model alone.
                m_slots[i].camDefPath = std::string(value);
                Rebuild(m_slots[i]);
                return std::nullopt;
            });
        }
        if (key == "frame-timeout" || key == "erase-polls") {
            std::optional<int64_t> n = number();
            if (!n || *n < 0) return std::string(key) + " needs a number";
            return onCamera([&](Slot& slot, SimCamera& camera) -> std::optional<std::string> {
                // Both the slot's options, for later rebuilds, and the live camera's options
                // change.
                for (CameraOptions* o : {&slot.options, &camera.Options()}) {
                    if (key == "frame-timeout")
                        o->frameTimeout = std::chrono::milliseconds(*n);
                    else
                        o->flash.erasePolls = static_cast<int>(*n);
                }
                return std::nullopt;
            });
        }
        if (key == "timeout-answer") {
            std::optional<bool> on = ParseSwitch(value);
            if (!on) return std::string("timeout-answer needs on or off");
            return onCamera([&](Slot& slot, SimCamera& camera) -> std::optional<std::string> {
                slot.options.answerTimeout = camera.Options().answerTimeout = *on;
                return std::nullopt;
            });
        }
        if (key == "power-cycle") {
            return onCamera([&](Slot&, SimCamera& camera) -> std::optional<std::string> {
                camera.PowerCycle(m_clock->Now());
                return std::nullopt;
            });
        }
    } catch (const std::exception& e) {
        // Exceptions from rebuilds or from at() become the statement's error text.
        return std::string(e.what());
    }
    return "unknown setting <" + std::string(key) + ">";
}

std::shared_ptr<SimPort> SimBank::Lookup(void* serialRef) {
    std::lock_guard lock(m_mutex);
    // An unknown or already closed reference gives nullptr, which the callers report as
    // ERR_INVALID_REFERENCE.
    auto it = m_handles.find(static_cast<const Handle*>(serialRef));
    if (it == m_handles.end()) return nullptr;
    return m_slots[it->second->port].port;
}

int32_t SimBank::SerialInit(uint32_t index, void** serialRef) {
    std::lock_guard lock(m_mutex);
    if (!serialRef) return cl::ERR_INVALID_REFERENCE;
    *serialRef = nullptr;
    if (index >= m_slots.size()) return cl::ERR_INVALID_INDEX;
    Slot& slot = m_slots[index];
    // inUse marks a port taken by configuration, and open marks one taken through this bank;
    // either refuses a second open.
    if (slot.inUse || slot.open) return cl::ERR_PORT_IN_USE;
    slot.open = true;
    // A port opens at 9600 baud, as the Camera Link serial interface defines.
    slot.port->SetHostBaud(9600);
    slot.port->Flush();
    auto handle = std::make_unique<Handle>(Handle{index});
    *serialRef = handle.get();
    m_handles.emplace(handle.get(), std::move(handle));
    return cl::ERR_NO_ERR;
}

void SimBank::SerialClose(void* serialRef) {
    std::lock_guard lock(m_mutex);
    auto it = m_handles.find(static_cast<const Handle*>(serialRef));
    // An unknown reference, such as one closed twice, is ignored.
    if (it == m_handles.end()) return;
    m_slots[it->second->port].open = false;
    m_handles.erase(it);
}

int32_t SimBank::SerialRead(void* serialRef, int8_t* buffer, uint32_t* count, uint32_t timeoutMs) {
    std::shared_ptr<SimPort> port = Lookup(serialRef);
    if (!port) return cl::ERR_INVALID_REFERENCE;
    // A null buffer is allowed only with a zero count.
    if (!count || (!buffer && *count)) return cl::ERR_BUFFER_TOO_SMALL;
    const uint32_t wanted = *count;
    *count = static_cast<uint32_t>(
        port->Read(reinterpret_cast<uint8_t*>(buffer), wanted, std::chrono::milliseconds(timeoutMs)));
    // *count holds the bytes read; fewer than asked for, e.g. 4 of 10, reports ERR_TIMEOUT.
    return *count == wanted ? cl::ERR_NO_ERR : cl::ERR_TIMEOUT;
}

int32_t SimBank::SerialWrite(void* serialRef, int8_t* buffer, uint32_t* count, uint32_t) {
    std::shared_ptr<SimPort> port = Lookup(serialRef);
    if (!port) return cl::ERR_INVALID_REFERENCE;
    if (!count || (!buffer && *count)) return cl::ERR_BUFFER_TOO_SMALL;
    // The timeout is unused; a write with valid arguments always reports success.
    port->Write(reinterpret_cast<const uint8_t*>(buffer), *count);
    return cl::ERR_NO_ERR;
}

int32_t SimBank::GetSupportedBaudRates(void* serialRef, uint32_t* rates) {
    if (!Lookup(serialRef)) return cl::ERR_INVALID_REFERENCE;
    if (!rates) return cl::ERR_BUFFER_TOO_SMALL;
    *rates = kSupportedRateBits;
    return cl::ERR_NO_ERR;
}

int32_t SimBank::SetBaudRate(void* serialRef, uint32_t rateBit) {
    std::shared_ptr<SimPort> port = Lookup(serialRef);
    if (!port) return cl::ERR_INVALID_REFERENCE;
    // The argument is a rate bit, not a rate; a result of 0 means unsupported.
    uint32_t rate = RateOfBit(rateBit);
    if (!rate) return cl::ERR_BAUD_RATE_NOT_SUPPORTED;
    port->SetHostBaud(rate);
    return cl::ERR_NO_ERR;
}

int32_t SimBank::GetNumBytesAvail(void* serialRef, uint32_t* count) {
    std::shared_ptr<SimPort> port = Lookup(serialRef);
    if (!port) return cl::ERR_INVALID_REFERENCE;
    if (!count) return cl::ERR_BUFFER_TOO_SMALL;
    *count = static_cast<uint32_t>(port->Available());
    return cl::ERR_NO_ERR;
}

int32_t SimBank::FlushPort(void* serialRef) {
    std::shared_ptr<SimPort> port = Lookup(serialRef);
    if (!port) return cl::ERR_INVALID_REFERENCE;
    port->Flush();
    return cl::ERR_NO_ERR;
}

int32_t SimBank::GetNumSerialPorts(uint32_t* count) {
    // Needs no open handle.
    if (!count) return cl::ERR_BUFFER_TOO_SMALL;
    *count = static_cast<uint32_t>(PortCount());
    return cl::ERR_NO_ERR;
}

namespace {
// Plain functions forwarding to the process-wide bank, so they fit ClSerialApi's function
// pointers.
int32_t InInit(uint32_t i, void** r) {
    return SimBank::Process().SerialInit(i, r);
}
int32_t InRead(void* r, int8_t* b, uint32_t* n, uint32_t t) {
    return SimBank::Process().SerialRead(r, b, n, t);
}
int32_t InWrite(void* r, int8_t* b, uint32_t* n, uint32_t t) {
    return SimBank::Process().SerialWrite(r, b, n, t);
}
void InClose(void* r) {
    SimBank::Process().SerialClose(r);
}
int32_t InRates(void* r, uint32_t* m) {
    return SimBank::Process().GetSupportedBaudRates(r, m);
}
int32_t InSetRate(void* r, uint32_t b) {
    return SimBank::Process().SetBaudRate(r, b);
}
int32_t InAvail(void* r, uint32_t* n) {
    return SimBank::Process().GetNumBytesAvail(r, n);
}
int32_t InFlush(void* r) {
    return SimBank::Process().FlushPort(r);
}
int32_t InPorts(uint32_t* n) {
    return SimBank::Process().GetNumSerialPorts(n);
}
} // namespace

// Each entry set here forwards to SimBank::Process().
ClSerialApi InProcessClSerialApi() {
    ClSerialApi api;
    api.init = &InInit;
    api.read = &InRead;
    api.write = &InWrite;
    api.close = &InClose;
    api.getSupportedBaudRates = &InRates;
    api.setBaudRate = &InSetRate;
    api.getNumBytesAvail = &InAvail;
    api.flushPort = &InFlush;
    api.getNumSerialPorts = &InPorts;
    return api;
}

} // namespace tessel::sim
