#pragma once

#include <cstdint>
#include <functional>

// Millisecond ticks of the monotonic clock; injected so that timing can be tested.
using TickSource = std::function<std::uint64_t()>;
