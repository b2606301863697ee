#include "platform/write_failure_signals.h"

#include <signal.h>

namespace platform {

// SIGPIPE and SIGXFSZ would end the process before the write reports EPIPE or EFBIG.
void returnWriteFailuresAsErrors() {
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
}

}  // namespace platform
