// A bank of simulated cameras behind the Camera Link serial entry points: one
// camera per port. The process-wide bank backs InProcessClSerialApi() for
// tests; the serial library libclsersim.so holds a bank of its own, set up
// from its configuration file and CLSERSIM_CONFIG.
#pragma once

#include "link/ClSerial.h"
#include "sim/SimCamera.h"
#include "sim/SimClock.h"
#include "sim/SimModels.h"
#include "sim/SimPort.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessel::sim {

class SimBank {
public:
    // Three ports: mono, color, sdi; real clock; no wire time; no faults.
    SimBank();
    SimBank(const SimBank&) = delete;
    SimBank& operator=(const SimBank&) = delete;

    // The bank behind InProcessClSerialApi().
    static SimBank& Process();

    // ---- Configuration ----
    // Back to the defaults; every port is closed and every camera powered up anew.
    void Reset();
    // Applies configuration text: lines (or ';'-separated statements) such as
    //   ports = 2 | port 1 = sdi | in-use = 0,2 | wire-time = on | clock = fake
    //   baud 0 = 57600 | fault 0 = drop=5, corrupt=9 | fault * = none
    //   camdef 1 = /path/CamDef.xml | frame-timeout 0 = 200 | timeout-answer 0 = off
    //   erase-polls 0 = 3 | power-cycle 0
    // ('#' starts a comment). Every statement is tried; the errors, one line
    // each, are returned (nothing when all applied).
    std::optional<std::string> Apply(std::string_view text);
    void SetPortCount(size_t count);
    void SetModel(size_t port, const SimModel& model);
    void SetInUse(size_t port, bool inUse);
    void SetWireTime(bool on);
    // Switching the clock powers every camera up anew at the new clock's time.
    FakeClock& UseFakeClock();
    void UseRealClock();

    // ---- Inspection (tests: no other thread may use the port meanwhile) ----
    size_t PortCount() const;
    SimPort& Port(size_t port);
    SimCamera& Camera(size_t port) { return Port(port).Camera(); }
    Faults& PortFaults(size_t port) { return Camera(port).GetFaults(); }
    Clock& GetClock() const { return *m_clock; }
    bool IsOpen(size_t port) const;

    // ---- The Camera Link serial entry points ----
    int32_t SerialInit(uint32_t index, void** serialRef);
    int32_t SerialRead(void* serialRef, int8_t* buffer, uint32_t* count, uint32_t timeoutMs);
    int32_t SerialWrite(void* serialRef, int8_t* buffer, uint32_t* count, uint32_t timeoutMs);
    void SerialClose(void* serialRef);
    int32_t GetSupportedBaudRates(void* serialRef, uint32_t* rates);
    int32_t SetBaudRate(void* serialRef, uint32_t rateBit);
    int32_t GetNumBytesAvail(void* serialRef, uint32_t* count);
    int32_t FlushPort(void* serialRef);
    int32_t GetNumSerialPorts(uint32_t* count);

private:
    struct Slot {
        SimModel model;
        std::string camDefPath;
        CameraOptions options;
        bool inUse = false;
        bool open = false;
        std::shared_ptr<SimPort> port;
    };
    struct Handle {
        size_t port;
    };

    std::optional<std::string> ApplyStatement(std::string_view statement);
    void Rebuild(Slot& slot);
    void RebuildAll();
    std::shared_ptr<SimPort> Lookup(void* serialRef);
    template <typename F>
    std::optional<std::string> ForPorts(std::string_view which, F&& f);

    mutable std::recursive_mutex m_mutex;
    std::shared_ptr<Clock> m_clock;
    bool m_wireTime = false;
    std::vector<Slot> m_slots;
    std::map<const Handle*, std::unique_ptr<Handle>> m_handles;
};

// Entry points that run on SimBank::Process(), for code that takes a
// ClSerialApi (the camera link) in tests.
ClSerialApi InProcessClSerialApi();

// The rate of a Camera Link baud-rate bit, and back.
using cl::BitOfRate;
using cl::RateOfBit;

} // namespace tessel::sim
