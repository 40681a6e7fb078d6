// Helpers shared by the sources of the camera link (not for other folders).
#pragma once

#include "base/Log.h"
#include "model/ParamStorage.h"

#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

namespace tessel::detail {

// printf-style text.
inline std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string out = kl::KLFormatV(format, args);
    va_end(args);
    return out;
}

// "%02X" (or "%02x") per byte.
inline std::string HexBytes(const uint8_t* data, size_t size, bool upper = true) {
    static const char* const digits[] = {"0123456789abcdef", "0123456789ABCDEF"};
    std::string out;
    out.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        out.push_back(digits[upper][data[i] >> 4]);
        out.push_back(digits[upper][data[i] & 0xF]);
    }
    return out;
}

// Every descriptor of a storage, in creation order.
inline std::vector<_KivStParam> AllParams(const KivParamStorage& storage) {
    uint32_t count = 0;
    storage.GetParametersList(nullptr, &count);
    std::vector<_KivStParam> list(count);
    storage.GetParametersList(list.data(), &count);
    list.resize(count);
    return list;
}

} // namespace tessel::detail

// Log records of the link: severity 1, category 2 (protocol), written only
// when `condition` holds and the log wants them; nothing is formatted otherwise.
#define LINK_LOG(condition, ...)                                                                             \
    do {                                                                                                     \
        if (condition) KLOG(1, 2, __VA_ARGS__);                                                              \
    } while (0)
