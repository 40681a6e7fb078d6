// The simulated camera behind each of its three fronts, for tests that must
// hold on every road to a camera: the in-process serial entry points,
// libclsersim.so loaded by the link like any maker's library, and
// tessel-camsim serving the camera on a pseudo-terminal. Used by the tests
// and the link benchmark (which expect the simulator beside themselves).
#pragma once

#include "tests/support/CamSimProcess.h"

#include <optional>

#include "link/CameraLink.h"

#include <QTemporaryDir>

#include <string>
#include <sys/types.h>
#include <vector>

namespace tessel::test {

enum class Front { InProcess, Library, Pty };
std::string FrontName(Front front);

struct SimSetup {
    std::string model = "mono";
    uint32_t baud = 0; // the camera's rate at power-up; 0: its default
    std::vector<std::string> faults;
    bool wireTime = false;
};

// One simulated camera (port 0 of a bank, or the one camsim serves).
class SimFront {
public:
    SimFront(Front front, const SimSetup& setup);
    ~SimFront();
    SimFront(const SimFront&) = delete;
    SimFront& operator=(const SimFront&) = delete;

    // Opens the camera's port on the link: Init, and on a library CheckPort(0).
    // Returns Init's result on the tty; on a library, Init's result when it is
    // not 0, else CheckPort's.
    int Open(CCameraLink& link);
    Front Kind() const { return m_front; }
    const std::string& PortName() const { return m_portName; }

private:
    Front m_front;
    QTemporaryDir m_dir;
    std::string m_portName;
    std::optional<CamSimProcess> m_camsim;
};

} // namespace tessel::test
