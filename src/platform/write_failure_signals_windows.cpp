#include "platform/write_failure_signals.h"

namespace platform {

// Windows raises nothing for a failed write: WriteFile to a pipe whose reader is gone fails
// with ERROR_NO_DATA, which the C runtime returns as an error of the write.
void returnWriteFailuresAsErrors() {}

}  // namespace platform
