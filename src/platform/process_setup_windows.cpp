#include "platform/process_setup.h"

namespace platform {

// Windows raises nothing for a failed write: WriteFile to a pipe whose reader is gone fails
// with ERROR_NO_DATA, which the C runtime returns as an error of the write. The C runtime keeps
// the numbers of the three standard streams for them even when one is missing, so no file
// opened later takes one.
void setUpProcess() {}

}  // namespace platform
