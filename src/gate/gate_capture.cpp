#include "gate/gate_capture.h"

#include "shared/device_connection.h"
#include "shared/vendor_api.h"

// Placeholder until the capture run lands: binds, opens and identifies the module, nothing more.
int runGateCapture(const GateToolConfig& config, BuildVariant) {
  VendorApi api(gateToolSymbols());
  DeviceConnection device(&api);
  device.openDeviceOverUsb(config.serial);
  device.printDeviceIdentity();
  return 0;
}
