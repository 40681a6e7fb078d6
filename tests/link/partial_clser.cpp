// A serial library that offers only clSerialInit and clSerialRead: the link
// must stop at the missing clSerialWrite.
#include <cstdint>

extern "C" {
__attribute__((visibility("default"))) int32_t clSerialInit(uint32_t, void** ref) {
    static int dummy;
    *ref = &dummy;
    return 0;
}
__attribute__((visibility("default"))) int32_t clSerialRead(void*, int8_t*, uint32_t* count, uint32_t) {
    *count = 0;
    return -10004;
}
}
