/*
 * Counts the calling thread's affinity mask; if that cannot be read, the hardware count serves,
 * raised to 1 when unknown (0).
 */
#include "platform/processors.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace platform {

unsigned usableProcessors() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) return std::max(CPU_COUNT(&allowed), 1);
  return std::max(std::thread::hardware_concurrency(), 1u);
}

}  // namespace platform
