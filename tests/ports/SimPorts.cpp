/*
 * Sets up simulated cameras for port scan tests in a private per-user folder. The constructor
 * points the profile there, checks that the simulator library exists and that the built-in
 * definition document loads, and records a problem in m_error; the later check overwrites the
 * earlier one. The library helpers copy that library, or write plain text, into the temporary
 * library folder. StartTtyCamera keeps each started camera process in m_cameras. ScopedEnv sets a
 * variable and, when it is destroyed, restores the previous value or unsets it.
 */
#include "tests/ports/SimPorts.h"

#include "base/Profile.h"
#include "model/CamDefDocument.h"

#include <QFile>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tessel::test {

namespace {

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

SimPorts::SimPorts() {
    CreateUserFolder();
    Profile::SetPath(m_home.IniPath());
    if (!QFile::exists(q(BinDir() + "/libclsersim.so"))) m_error = "libclsersim.so is not built";
    m_doc = CamDefDocument::LoadResource(kCamDefStandard, m_op);
    if (!m_doc) m_error = "the built-in definition document does not load";
}

SimPorts::~SimPorts() = default;

bool SimPorts::AddLibrary(const std::string& name, const std::string& conf) {
    const QString path = m_libs.filePath(q(name));
    // QFile::copy returns false when the target exists, so adding the same name twice fails.
    if (!QFile::copy(q(BinDir() + "/libclsersim.so"), path)) return false;
    QFile file(path + ".conf");
    // The configuration goes beside the copy as "<name>.conf", with a trailing newline. The call
    // reports false when the file cannot be opened or nothing is written.
    return file.open(QIODevice::WriteOnly) && file.write(q(conf + "\n").toUtf8()) > 0;
}

bool SimPorts::AddBrokenLibrary(const std::string& name) {
    QFile file(m_libs.filePath(q(name)));
    return file.open(QIODevice::WriteOnly) && file.write("not a library\n") > 0;
}

bool SimPorts::RemoveLibrary(const std::string& name) {
    return QFile::remove(m_libs.filePath(q(name)));
}

std::string SimPorts::StartTtyCamera(const std::vector<std::string>& args) {
    // tessel-camsim is a process sharing the machine with the test run: give
    // it more than a UART's 30 ms to answer.
    Profile::WriteInt(ini::Communications, "RTTC", 300);
    try {
        // A camera whose process cannot start throws. The message goes to m_error and the caller
        // gets an empty path.
        m_cameras.push_back(std::make_unique<CamSimProcess>(args));
        return m_cameras.back()->Path();
    } catch (const std::exception& e) {
        m_error = e.what();
        return {};
    }
}

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : m_name(name) {
    // Only a variable that was already set is remembered, so the destructor unsets one that was
    // not.
    if (const char* previous = std::getenv(name)) m_previous = previous;
    ::setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
    if (m_previous)
        ::setenv(m_name.c_str(), m_previous->c_str(), 1);
    else
        ::unsetenv(m_name.c_str());
}

} // namespace tessel::test
