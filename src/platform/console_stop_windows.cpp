/*
 * Sets the stop flag on Ctrl+C, Ctrl+Break or console close, through a handler registered with the
 * system.
 */
#include "platform/console_stop.h"

#include <windows.h>

namespace platform {

std::atomic<std::uint32_t> StopFlag{0};

bool consoleCtrlHandler(std::uint32_t event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return false;
  StopFlag.exchange(1);
  return true;
}

namespace {

// FALSE passes other events, such as logoff, on to the next registered handler.
BOOL WINAPI systemHandler(DWORD event) { return consoleCtrlHandler(event) ? TRUE : FALSE; }

}  // namespace

bool installConsoleStopHandler() { return SetConsoleCtrlHandler(systemHandler, TRUE) != 0; }

void removeConsoleStopHandler() { SetConsoleCtrlHandler(systemHandler, FALSE); }

}  // namespace platform
