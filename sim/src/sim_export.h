#pragma once

// Symbols of the simulated libraries: the vendor functions, plus the bridge through which
// e502api reaches the modules that x502api owns.
#if defined(_WIN32)
#define VENDOR_EXPORT __declspec(dllexport)
#ifdef SIM_BUILDING_X502API
#define SIM_BRIDGE __declspec(dllexport)
#else
#define SIM_BRIDGE __declspec(dllimport)
#endif
#else
#define VENDOR_EXPORT __attribute__((visibility("default")))
#define SIM_BRIDGE __attribute__((visibility("default")))
#endif

#include "shared/vendor_functions.h"

extern "C" {
SIM_BRIDGE int32_t x502sim_OpenUsb(X502Handle h, const char* serial);
SIM_BRIDGE int32_t x502sim_OpenByIpAddr(X502Handle h, uint32_t ip_addr, uint32_t flags, uint32_t timeout_ms);
}
