/*
 * Maps each reason to a string literal, which callers must not free; values outside the enum reach
 * "unknown".
 */
#include "record/packet.h"

const char* closeReasonText(CloseReason reason) {
  switch (reason) {
    case CloseReason::stop_edge: return "DI_SYN2 edge";
    case CloseReason::duration_limit: return "duration limit";
    case CloseReason::user_stop: return "user stop";
  }
  return "unknown";
}
