// A machine of simulated cameras for port scan tests: copies of libclsersim.so
// under names of the test's choosing in a temporary library folder (each with
// its "<name>.conf"), library files that cannot be loaded, and tessel-camsim
// cameras on pseudo-terminals. Also gives the test its own per-user folder and
// the built-in definition document that the probing links load.
#pragma once

#include "tests/support/CamSimProcess.h"

#include "tests/support/TestSupport.h"

#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tessel {
class CamDefDocument;
}

namespace tessel::test {

class SimPorts {
public:
    SimPorts();
    ~SimPorts();
    SimPorts(const SimPorts&) = delete;
    SimPorts& operator=(const SimPorts&) = delete;

    bool Ready() const { return m_error.empty(); }
    const std::string& Error() const { return m_error; }
    ScriptedOperator& Op() { return m_op; }
    const std::shared_ptr<CamDefDocument>& Document() const { return m_doc; }
    std::string LibraryFolder() const { return m_libs.path().toStdString(); }

    // A copy of the simulated camera's library named `name`, configured by `conf`.
    bool AddLibrary(const std::string& name, const std::string& conf);
    // A text file with a library's name.
    bool AddBrokenLibrary(const std::string& name);
    bool RemoveLibrary(const std::string& name);
    // Starts tessel-camsim with `args`; returns its terminal's path, or nothing
    // (see Error()). The camera stops with this object.
    std::string StartTtyCamera(const std::vector<std::string>& args);

private:
    TempDataHome m_home;
    QTemporaryDir m_libs;
    ScriptedOperator m_op;
    std::shared_ptr<CamDefDocument> m_doc;
    std::vector<std::unique_ptr<CamSimProcess>> m_cameras;
    std::string m_error;
};

// Sets an environment variable for a scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_previous;
};

} // namespace tessel::test
