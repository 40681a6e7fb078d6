/*
 * Wraps dlopen, dlsym and dlclose. Open loads a library eagerly with local symbols and returns
 * sole ownership of it; Symbol looks up exports; the destructor unloads the library.
 */
#include "link/SharedLibrary.h"

#include <dlfcn.h>

namespace tessel {

std::unique_ptr<SharedLibrary> SharedLibrary::Open(const std::string& path, std::string& error) {
    ::dlerror(); // clear an older message
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* message = ::dlerror();
        // dlerror can return null; then the message names the path instead.
        error = message ? message : "cannot load " + path;
        return nullptr;
    }
    error.clear();
    return std::unique_ptr<SharedLibrary>(new SharedLibrary(handle));
}

SharedLibrary::~SharedLibrary() {
    ::dlclose(m_handle);
}

void* SharedLibrary::Symbol(const char* name) const {
    return ::dlsym(m_handle, name);
}

} // namespace tessel
