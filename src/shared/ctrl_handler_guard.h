#pragma once

// Turns Ctrl+C, Ctrl+Break and console close into a stop request for as long as it lives.
// StopFlag is cleared on either side of the registration, never while the handler can set it.
class CtrlHandlerGuard {
 public:
  // Warns on standard error and carries on when the handler cannot be registered.
  CtrlHandlerGuard();
  ~CtrlHandlerGuard();
  CtrlHandlerGuard(const CtrlHandlerGuard&) = delete;
  CtrlHandlerGuard& operator=(const CtrlHandlerGuard&) = delete;

  bool installed() const { return installed_; }

 private:
  bool installed_ = false;
};
