#pragma once

#include <atomic>
#include <cstdint>

namespace platform {

// Set to 1 by the console handler (another thread); read by the capture loop.
extern std::atomic<std::uint32_t> StopFlag;
static_assert(std::atomic<std::uint32_t>::is_always_lock_free);

// Whether the user asked the capture to stop; what the loops ask at their checks.
inline bool stopRequested() { return StopFlag.load() != 0; }

// The handler itself, exposed so that its event filter can be tested directly.
// Events 0, 1 and 2 (Ctrl+C, Ctrl+Break, console close) set StopFlag and are handled.
bool consoleCtrlHandler(std::uint32_t event);

// Register / unregister the handler with the system; false when registration failed.
bool installConsoleStopHandler();
void removeConsoleStopHandler();

}  // namespace platform
