// tessel-camsim serving one simulated camera on a pseudo-terminal for the
// lifetime of the object.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace tessel::test {

class CamSimProcess {
public:
    // Starts <bin>/tessel-camsim with `options` and reads the terminal's path
    // from its first line; throws std::runtime_error when that fails.
    explicit CamSimProcess(const std::vector<std::string>& options = {});
    // Ends the program (its input closes, then SIGTERM) and waits for it.
    ~CamSimProcess();
    CamSimProcess(const CamSimProcess&) = delete;
    CamSimProcess& operator=(const CamSimProcess&) = delete;

    const std::string& Path() const { return m_path; }

private:
    void stop();
    pid_t m_pid = -1;
    int m_stdin = -1;
    int m_stdout = -1;
    std::string m_path;
};

} // namespace tessel::test
