// A dynamic library loaded with dlopen and unloaded when the object goes.
#pragma once

#include <memory>
#include <string>

namespace tessel {

class SharedLibrary {
public:
    // Loads the library at `path` as given (RTLD_NOW | RTLD_LOCAL). Nothing and
    // the loader's message in `error` when it cannot be loaded.
    static std::unique_ptr<SharedLibrary> Open(const std::string& path, std::string& error);
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // The address of an exported symbol, or null.
    void* Symbol(const char* name) const;
    template <typename F>
    F Entry(const char* name) const {
        return reinterpret_cast<F>(Symbol(name));
    }

private:
    explicit SharedLibrary(void* handle) : m_handle(handle) {}
    void* m_handle;
};

} // namespace tessel
