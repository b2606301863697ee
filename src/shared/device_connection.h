#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shared/vendor_api.h"

// "err=" + code, with the vendor's text in parentheses when it has one.
std::string describeStatus(const VendorApi& api, int32_t status);

// Throws label + ": " + describeStatus for any nonzero status.
void checkStatus(const VendorApi& api, int32_t status, const char* step_label);

// Owns the module handle for one run; the destructor undoes exactly what was done.
class DeviceConnection {
 public:
  explicit DeviceConnection(const VendorApi* api);
  ~DeviceConnection();
  DeviceConnection(const DeviceConnection&) = delete;
  DeviceConnection& operator=(const DeviceConnection&) = delete;

  // The packet tool's form: Ethernet when use_ip, else USB with the serial (null when empty).
  void openDevice(const std::string& serial, uint32_t ip, bool use_ip);
  // The gate tool's form: always USB.
  void openDeviceOverUsb(const std::string& serial);
  // Prints the module's identity lines ("Device: ...", "Serial: ...", ...) and returns them.
  std::vector<std::string> printDeviceIdentity();

  const VendorApi& api() const { return *api_; }
  X502Handle handle() const { return handle_; }
  void markStreaming(bool streaming) { streaming_ = streaming; }
  bool streaming() const { return streaming_; }

 private:
  const VendorApi* api_;
  X502Handle handle_ = nullptr;
  bool opened_ = false;
  bool streaming_ = false;
};
