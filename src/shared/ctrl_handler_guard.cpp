/*
 * Clears the shared stop flag before registering the console handler and again after removing it,
 * so a stop request does not carry over.
 */
#include "shared/ctrl_handler_guard.h"

#include <iostream>

#include "platform/console_stop.h"

CtrlHandlerGuard::CtrlHandlerGuard() {
  platform::StopFlag.store(0);
  installed_ = platform::installConsoleStopHandler();
  if (!installed_) std::cerr << "Warning: Ctrl+C handler could not be installed; continuous mode may stop abruptly.\n";
}

CtrlHandlerGuard::~CtrlHandlerGuard() {
  if (installed_) platform::removeConsoleStopHandler();
  platform::StopFlag.store(0);
}
