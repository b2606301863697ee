#pragma once

#include <cstdint>

// What the module's functions return: 0 on success, else one of these, whose text
// X502_GetErrorString gives.
constexpr int32_t kStatusOk = 0;
constexpr int32_t kStatusInvalidHandle = -1;
constexpr int32_t kStatusInvalidArgument = -2;
constexpr int32_t kStatusNotOpened = -3;
constexpr int32_t kStatusDeviceNotFound = -4;
constexpr int32_t kStatusAlreadyOpened = -5;
constexpr int32_t kStatusStreamsRunning = -6;
constexpr int32_t kStatusStreamsNotRunning = -7;
constexpr int32_t kStatusExtRefOutOfRange = -8;
constexpr int32_t kStatusInsufficientBuffer = -9;
constexpr int32_t kStatusInvalidData = -10;
// X502_ProcessData's status for an input buffer that overflowed and lost data: corvane
// answers it with advice on the rates.
constexpr int32_t kStatusBufferOverflow = -11;
constexpr int32_t kStatusReceiveFailed = -12;
constexpr int32_t kStatusInternalError = -13;
constexpr int32_t kStatusOutOfMemory = -14;
