#include "packet/packet_capture.h"

#include "shared/device_connection.h"
#include "shared/vendor_api.h"

// Placeholder until the capture run lands: binds, opens and identifies the module, nothing more.
int runPacketCapture(const PacketToolConfig& config, BuildVariant) {
  VendorApi api(packetToolSymbols());
  DeviceConnection device(&api);
  device.openDevice(config.serial, config.ip, config.use_ip);
  device.printDeviceIdentity();
  return 0;
}
