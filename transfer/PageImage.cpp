// Flash page images and their checksum.
#include "transfer/Converters.h"

#include "base/Log.h"

namespace tessel {

// Mirrors the bit order, so bit 0 moves to bit 7: 0x01 becomes 0x80 and 0x0C becomes 0x30.
uint8_t ReverseBits(uint8_t byte) {
    uint8_t out = 0;
    for (int bit = 0; bit < 8; ++bit)
        if (byte & (1u << bit)) out |= static_cast<uint8_t>(0x80u >> bit);
    return out;
}

PageImage BuildPage(const UploadImage& image, size_t firstWord) {
    PageImage page{};
    // A "Zero DPM-FFC" image always gives an all-zero page, whatever its words hold.
    if (image.code == kTypeZeroDpmFfc) return page;
    const bool firmware = image.code == kTypeFirmware || image.code == kTypeFirmwareOther;
    const uint32_t erased = firmware ? 0xFFFFFFFFu : 0u;
    const size_t size = image.words.size();
    for (size_t k = 0; k < kPageWords; ++k) {
        // The firstWord < size test comes first so that size - firstWord cannot wrap around. Words
        // past the image end are filled with the erased value.
        const uint32_t word = firstWord < size && k < size - firstWord ? image.words[firstWord + k] : erased;
        for (size_t b = 0; b < 4; ++b) {
            // Bytes go in most significant first; firmware bytes are also bit-reversed.
            const auto byte = static_cast<uint8_t>(word >> (24 - 8 * b));
            page[4 * k + b] = firmware ? ReverseBits(byte) : byte;
        }
    }
    return page;
}

uint8_t CalcCheckSumPage(std::span<const uint8_t> page) {
    unsigned sum = 0;
    for (uint8_t byte : page) sum += byte;
    // The check byte makes the page sum plus the check a multiple of 256. For example, a sum of
    // 0x1234 gives 0x100 - 0x34 = 0xCC, and a sum of 0x100 gives 0.
    const auto check = static_cast<uint8_t>((256 - sum % 256) % 256);
    KLOG(4, 0, "ChSum = 0x%02x\n<<<<<<<<<<end CalcCheckSum", check);
    return check;
}

} // namespace tessel
