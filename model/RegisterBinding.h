// Where a parameter lives in the camera: one fixed-size record per bound
// parameter, linked to it in the storage (LinkParamData / GetLinkedData).
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

namespace tessel {

struct RegisterBinding {
    static constexpr size_t kCommandSize = 20;  // 19 characters and a terminator
    static constexpr size_t kNodePathSize = 55; // 54 characters and a terminator
    static constexpr uint32_t kNoPage = 0xFFFFFFFFu;

    uint16_t address = 0;
    uint32_t mask = 0;  // the field's mask after shifting it down
    uint32_t shift = 0; // position of the field's lowest bit
    int32_t poll = -1;
    uint32_t page = kNoPage;
    uint32_t seq = 0;
    char command[kCommandSize] = {};   // console mnemonic
    char nodePath[kNodePathSize] = {}; // absolute element path when the value has labels
    bool workspace = false;            // saved to register files

    // Copies at most the field's size minus one characters; returns false when
    // the text had to be cut.
    bool SetCommand(std::string_view text) { return copy(command, text); }
    bool SetNodePath(std::string_view text) { return copy(nodePath, text); }
    std::string_view Command() const { return {command, ::strnlen(command, kCommandSize)}; }
    std::string_view NodePath() const { return {nodePath, ::strnlen(nodePath, kNodePathSize)}; }

private:
    template <size_t N>
    static bool copy(char (&field)[N], std::string_view text) {
        size_t n = text.size() < N - 1 ? text.size() : N - 1;
        if (n) std::memcpy(field, text.data(), n);
        std::memset(field + n, 0, N - n);
        return n == text.size();
    }
};
static_assert(std::is_trivially_copyable_v<RegisterBinding>);

} // namespace tessel
