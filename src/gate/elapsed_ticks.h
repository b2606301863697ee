#pragma once

#include <cstdint>

// Milliseconds from since to now, 0 when since is the later reading: a window stored while a
// block is assembled is stamped with a fresh tick that may already be past the block's own.
inline std::uint64_t elapsedSince(std::uint64_t now, std::uint64_t since) { return now > since ? now - since : 0; }

// A time-out has expired once the elapsed time reaches its limit.
inline bool timeoutExpired(std::uint64_t now, std::uint64_t since, std::uint32_t limit_ms) {
  return elapsedSince(now, since) >= limit_ms;
}
