/*
 * Turns SIGINT, SIGTERM and SIGHUP into the polled stop flag, and puts the earlier signal actions
 * back on removal.
 */
#include "platform/console_stop.h"

#include <signal.h>

namespace platform {

std::atomic<std::uint32_t> StopFlag{0};

bool consoleCtrlHandler(std::uint32_t event) {
  if (event > 2) return false;
  StopFlag.exchange(1);
  return true;
}

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
// Entry i holds the earlier action of kStopSignals[i], meaningful only while installed is true.
struct sigaction previous_actions[3];
bool installed = false;

// SIGINT plays Ctrl+C, SIGHUP the closed console, SIGTERM a polite kill.
extern "C" void onStopSignal(int signal_number) {
  consoleCtrlHandler(signal_number == SIGHUP ? 2u : 0u);
}

}  // namespace

bool installConsoleStopHandler() {
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  // Restartable system calls resume after the signal instead of failing with EINTR.
  action.sa_flags = SA_RESTART;
  for (int i = 0; i < 3; ++i) {
    if (sigaction(kStopSignals[i], &action, &previous_actions[i]) != 0) {
      // If i is 2 here, signals 0 and 1 get their earlier actions back.
      for (int j = 0; j < i; ++j) sigaction(kStopSignals[j], &previous_actions[j], nullptr);
      return false;
    }
  }
  installed = true;
  return true;
}

void removeConsoleStopHandler() {
  if (!installed) return;
  for (int i = 0; i < 3; ++i) sigaction(kStopSignals[i], &previous_actions[i], nullptr);
  installed = false;
}

}  // namespace platform
