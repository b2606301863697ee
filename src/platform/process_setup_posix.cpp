#include "platform/process_setup.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

// SIGPIPE and SIGXFSZ would end the process before the write reports EPIPE or EFBIG. open()
// takes the lowest free number, which is the closed stream's.
void setUpProcess() {
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  for (int stream = 0; stream <= 2; ++stream) {
    if (::fcntl(stream, F_GETFD) != -1 || errno != EBADF) continue;
    const int null_device = ::open("/dev/null", stream == 0 ? O_RDONLY : O_WRONLY);
    if (null_device >= 0 && null_device != stream) ::close(null_device);
  }
}

}  // namespace platform
