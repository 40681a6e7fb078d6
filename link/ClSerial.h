// The Camera Link serial interface: the entry points a frame grabber maker's
// serial library (clser*.so) offers, its error codes and its baud-rate bits.
#pragma once

#include <cstdint>

extern "C" {
typedef int32_t (*clSerialInit_t)(uint32_t serialIndex, void** serialRef);
typedef int32_t (*clSerialRead_t)(void* serialRef, int8_t* buffer, uint32_t* numBytes, uint32_t timeoutMs);
typedef int32_t (*clSerialWrite_t)(void* serialRef, int8_t* buffer, uint32_t* numBytes, uint32_t timeoutMs);
// The interface declares clSerialClose without a result.
typedef void (*clSerialClose_t)(void* serialRef);
typedef int32_t (*clGetSupportedBaudRates_t)(void* serialRef, uint32_t* baudRates);
typedef int32_t (*clSetBaudRate_t)(void* serialRef, uint32_t baudRate);
typedef int32_t (*clGetNumBytesAvail_t)(void* serialRef, uint32_t* numBytes);
typedef int32_t (*clFlushPort_t)(void* serialRef);
typedef int32_t (*clGetNumSerialPorts_t)(uint32_t* numSerialPorts);
}

namespace tessel {

// The entry points of one loaded serial library (null where the library lacks one).
struct ClSerialApi {
    clSerialInit_t init = nullptr;
    clSerialRead_t read = nullptr;
    clSerialWrite_t write = nullptr;
    clSerialClose_t close = nullptr;
    clGetSupportedBaudRates_t getSupportedBaudRates = nullptr;
    clSetBaudRate_t setBaudRate = nullptr;
    clGetNumBytesAvail_t getNumBytesAvail = nullptr;
    clFlushPort_t flushPort = nullptr;
    clGetNumSerialPorts_t getNumSerialPorts = nullptr;
};

namespace cl {
inline constexpr int32_t ERR_NO_ERR = 0;
inline constexpr int32_t ERR_BUFFER_TOO_SMALL = -10001;
inline constexpr int32_t ERR_MANU_DOES_NOT_EXIST = -10002;
inline constexpr int32_t ERR_PORT_IN_USE = -10003;
inline constexpr int32_t ERR_TIMEOUT = -10004;
inline constexpr int32_t ERR_INVALID_INDEX = -10005;
inline constexpr int32_t ERR_INVALID_REFERENCE = -10006;
inline constexpr int32_t ERR_ERROR_NOT_FOUND = -10007;
inline constexpr int32_t ERR_BAUD_RATE_NOT_SUPPORTED = -10008;
inline constexpr int32_t ERR_OUT_OF_MEMORY = -10009;
inline constexpr int32_t ERR_UNABLE_TO_LOAD_DLL = -10098;
inline constexpr int32_t ERR_FUNCTION_NOT_FOUND = -10099;

inline constexpr uint32_t BAUDRATE_9600 = 1;
inline constexpr uint32_t BAUDRATE_19200 = 2;
inline constexpr uint32_t BAUDRATE_38400 = 4;
inline constexpr uint32_t BAUDRATE_57600 = 8;
inline constexpr uint32_t BAUDRATE_115200 = 16;
inline constexpr uint32_t BAUDRATE_230400 = 32;
inline constexpr uint32_t BAUDRATE_460800 = 64;
inline constexpr uint32_t BAUDRATE_921600 = 128;

// The rate of one of the rate bits 9600 .. 115200 (0 for anything else), and back.
constexpr uint32_t RateOfBit(uint32_t bit) {
    switch (bit) {
    case BAUDRATE_9600:
        return 9600;
    case BAUDRATE_19200:
        return 19200;
    case BAUDRATE_38400:
        return 38400;
    case BAUDRATE_57600:
        return 57600;
    case BAUDRATE_115200:
        return 115200;
    default:
        return 0;
    }
}
constexpr uint32_t BitOfRate(uint32_t rate) {
    for (uint32_t bit = BAUDRATE_9600; bit <= BAUDRATE_115200; bit <<= 1)
        if (RateOfBit(bit) == rate) return bit;
    return 0;
}
} // namespace cl

} // namespace tessel
