// A scripted machine for scan tests: libraries with ports and cameras, serial
// devices, and a probe over them that records what the scan asked for.
#pragma once

#include "ports/PortScan.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessel::test {

struct FakePort {
    int openResult = 0; // CheckPort's result: >= 0 opens, else a code
    std::string model;  // empty: no camera answers
    int baudRate = 115200;
};

struct FakeLibrary {
    int initResult = 0;                // Init's result
    std::optional<uint32_t> portCount; // clGetNumSerialPorts; nothing: no such entry
    std::vector<FakePort> ports;       // ports past the end answer "invalid index"
};

struct FakeDevice {
    int initResult = 0;
    std::string model;
    int baudRate = 115200;
};

struct FakeMachine {
    std::map<std::string, FakeLibrary> libraries; // by path
    std::map<std::string, FakeDevice> devices;    // by path
    std::vector<std::string> calls;               // "Init <name>", "CheckPort <n>", "Identify", "Close"
    int probesAlive = 0;
    int probesMade = 0;
    // Called while a camera is being identified (the probe is blocking).
    std::function<void()> onIdentify;

    ports::ProbeFactory Factory();
    // How often a call was made.
    size_t Count(const std::string& call) const {
        size_t n = 0;
        for (const std::string& c : calls) n += c == call;
        return n;
    }
};

class FakeProbe final : public ports::PortProbe {
public:
    explicit FakeProbe(FakeMachine& machine) : m(machine) {
        ++m.probesAlive;
        ++m.probesMade;
    }
    ~FakeProbe() override { --m.probesAlive; }

    int Init(const std::string& name) override {
        m.calls.push_back("Init " + name);
        m_library = nullptr;
        m_device = nullptr;
        m_port = nullptr;
        m_model.clear();
        if (name.find("clser") != std::string::npos) {
            auto it = m.libraries.find(name);
            if (it == m.libraries.end()) return -51;
            if (it->second.initResult >= 0) m_library = &it->second;
            return it->second.initResult;
        }
        auto it = m.devices.find(name);
        if (it == m.devices.end()) return -61;
        if (it->second.initResult < 0) return it->second.initResult;
        m_device = &it->second;
        m_baud = m_device->baudRate;
        return it->second.initResult;
    }
    int CheckPort(int n) override {
        m.calls.push_back("CheckPort " + std::to_string(n));
        m_port = nullptr;
        m_model.clear();
        if (!m_library) return -52;
        if (n < 0 || static_cast<size_t>(n) >= m_library->ports.size()) return -10005;
        const FakePort& p = m_library->ports[static_cast<size_t>(n)];
        if (p.openResult < 0) return p.openResult;
        m_port = &p;
        m_baud = p.baudRate;
        return n;
    }
    int CheckConnectedCamera() override {
        m.calls.push_back("Identify");
        // A hook may clear itself while it runs: call a copy, so that its
        // captures outlive the call.
        if (auto hook = m.onIdentify) hook();
        if (m_port) m_model = m_port->model;
        if (m_device) m_model = m_device->model;
        return 0;
    }
    int Close() override {
        m.calls.push_back("Close");
        m_port = nullptr;
        m_device = nullptr;
        m_model.clear();
        return 0;
    }
    bool GetNumSerialPorts(uint32_t& count) override {
        if (!m_library || !m_library->portCount) return false;
        count = *m_library->portCount;
        return true;
    }
    bool HasComHandle() const override { return m_device != nullptr; }
    std::string ModelName() const override { return m_model; }
    int BaudRate() const override { return m_baud; }
    void SetKeepAlive(std::function<void()>) override {}

private:
    FakeMachine& m;
    const FakeLibrary* m_library = nullptr;
    const FakeDevice* m_device = nullptr;
    const FakePort* m_port = nullptr;
    std::string m_model;
    int m_baud = 0;
};

inline ports::ProbeFactory FakeMachine::Factory() {
    return [this] { return std::make_unique<FakeProbe>(*this); };
}

} // namespace tessel::test
