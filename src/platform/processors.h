#pragma once

namespace platform {

// The processors this process may run on: fewer than the machine has when it is pinned to
// some (an affinity mask, a container's share), at least 1.
unsigned usableProcessors();

}  // namespace platform
