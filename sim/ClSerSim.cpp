// libclsersim.so: a Camera Link serial library serving simulated cameras.
// Its bank is set up from "<this library's file>.conf" beside it, then from the
// environment variable CLSERSIM_CONFIG (text, or the path of a file), so that
// copies of the library under other names can serve other cameras.
#include "link/ClSerial.h"
#include "sim/SimBank.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#define CLSERSIM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using tessel::sim::SimBank;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void Report(const std::string& source, const std::optional<std::string>& errors) {
    if (errors) std::fprintf(stderr, "clsersim: %s:\n%s\n", source.c_str(), errors->c_str());
}

std::string LibraryPath() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&LibraryPath), &info) && info.dli_fname) return info.dli_fname;
    return {};
}

SimBank& Bank() {
    static SimBank& bank = []() -> SimBank& {
        static SimBank b;
        const std::string conf = LibraryPath() + ".conf";
        if (std::string text = ReadFile(conf); !text.empty()) Report(conf, b.Apply(text));
        if (const char* env = std::getenv("CLSERSIM_CONFIG"); env && *env) {
            std::string value = env;
            // Text holds settings ("ports = 2"); anything else names a file.
            std::string text = value.find('=') != std::string::npos ? value : ReadFile(value);
            Report("CLSERSIM_CONFIG", b.Apply(text));
        }
        return b;
    }();
    return bank;
}

} // namespace

CLSERSIM_EXPORT int32_t clSerialInit(uint32_t serialIndex, void** serialRef) {
    return Bank().SerialInit(serialIndex, serialRef);
}
CLSERSIM_EXPORT int32_t clSerialRead(void* serialRef, int8_t* buffer, uint32_t* numBytes,
                                     uint32_t timeoutMs) {
    return Bank().SerialRead(serialRef, buffer, numBytes, timeoutMs);
}
CLSERSIM_EXPORT int32_t clSerialWrite(void* serialRef, int8_t* buffer, uint32_t* numBytes,
                                      uint32_t timeoutMs) {
    return Bank().SerialWrite(serialRef, buffer, numBytes, timeoutMs);
}
CLSERSIM_EXPORT void clSerialClose(void* serialRef) {
    Bank().SerialClose(serialRef);
}
CLSERSIM_EXPORT int32_t clGetSupportedBaudRates(void* serialRef, uint32_t* baudRates) {
    return Bank().GetSupportedBaudRates(serialRef, baudRates);
}
CLSERSIM_EXPORT int32_t clSetBaudRate(void* serialRef, uint32_t baudRate) {
    return Bank().SetBaudRate(serialRef, baudRate);
}
CLSERSIM_EXPORT int32_t clGetNumBytesAvail(void* serialRef, uint32_t* numBytes) {
    return Bank().GetNumBytesAvail(serialRef, numBytes);
}
CLSERSIM_EXPORT int32_t clFlushPort(void* serialRef) {
    return Bank().FlushPort(serialRef);
}
CLSERSIM_EXPORT int32_t clGetNumSerialPorts(uint32_t* numSerialPorts) {
    return Bank().GetNumSerialPorts(numSerialPorts);
}

// Changes the simulation at run time with one or more configuration
// statements (the .conf syntax), e.g. "fault 0 = silent". 0 when all applied,
// -1 otherwise (the errors go to stderr).
CLSERSIM_EXPORT int32_t clsersimControl(const char* command) {
    if (!command) return -1;
    std::optional<std::string> errors = Bank().Apply(command);
    Report("clsersimControl", errors);
    return errors ? -1 : 0;
}

// The value a register of port `port`'s camera holds now (no refusal, no side
// effect). 0, or -1 for an unknown port.
CLSERSIM_EXPORT int32_t clsersimPeek(uint32_t port, uint32_t address, uint32_t* value) {
    SimBank& bank = Bank();
    if (!value || port >= bank.PortCount()) return -1;
    tessel::sim::SimPort& p = bank.Port(port);
    auto lock = p.Lock();
    *value = p.Camera().Peek(static_cast<uint16_t>(address), p.GetClock().Now());
    return 0;
}
