#pragma once

#include <cstdint>

// The bits of a DIN word: the module samples its 18 synchronous digital lines into each one.
constexpr uint32_t kDinLinesMask = 0x3FFFF;
// The lines the tools read.
constexpr uint32_t kDi1Bit = 0x1;
constexpr uint32_t kDiSyn2Mask = 0x22000;  // DI_SYN2 is high when bit 13 or bit 17 is set
constexpr uint32_t kStartInMask = 0x8000;
