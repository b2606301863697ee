// The e502api library: only the two open functions, which act on modules of x502api.
#include "sim_export.h"

extern "C" {

int32_t E502_OpenUsb(X502Handle h, const char* serial) { return x502sim_OpenUsb(h, serial); }

int32_t E502_OpenByIpAddr(X502Handle h, uint32_t ip_addr, uint32_t flags, uint32_t timeout_ms) {
  return x502sim_OpenByIpAddr(h, ip_addr, flags, timeout_ms);
}

}  // extern "C"
