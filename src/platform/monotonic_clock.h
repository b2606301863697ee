#pragma once

#include <cstdint>

namespace platform {

// Milliseconds of the system's monotonic clock; only differences are meaningful.
std::uint64_t monotonicMilliseconds();

}  // namespace platform
