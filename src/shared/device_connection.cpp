/*
 * Carries a module handle from creation to release and turns nonzero vendor status codes into
 * exceptions. Either open call sets opened_ once it succeeds, and the caller reports streaming
 * through markStreaming. The destructor relies on those two flags to choose which steps to undo,
 * so they must match the handle's real state.
 */
#include "shared/device_connection.h"

#include <array>
#include <cstring>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "shared/printed_lines.h"

std::string describeStatus(const VendorApi& api, int32_t status) {
  std::string text = "err=" + std::to_string(status);
  // The table entry may be null, and the vendor text null or empty; in each case the numeric code
  // stands alone.
  if (api.X502_GetErrorString != nullptr) {
    const char* vendor_text = api.X502_GetErrorString(status);
    if (vendor_text != nullptr && vendor_text[0] != '\0') text += std::string(" (") + vendor_text + ")";
  }
  return text;
}

void checkStatus(const VendorApi& api, int32_t status, const char* step_label) {
  if (status != 0) throw std::runtime_error(std::string(step_label) + ": " + describeStatus(api, status));
}

DeviceConnection::DeviceConnection(const VendorApi* api) : api_(api), handle_(api->X502_Create()) {
  if (handle_ == nullptr) throw std::runtime_error("X502_Create failed");
}

DeviceConnection::~DeviceConnection() {
  if (handle_ == nullptr) return;
  // Undone in reverse order, with the handle freed last because the other calls still use it.
  // Statuses are dropped, since an exception leaving a destructor would end the program.
  if (streaming_) api_->X502_StreamsStop(handle_);
  if (opened_) api_->X502_Close(handle_);
  api_->X502_Free(handle_);
}

void DeviceConnection::openDevice(const std::string& serial, uint32_t ip, bool use_ip) {
  int32_t status = use_ip ? api_->E502_OpenByIpAddr(handle_, ip, 0, 5000)
                          : api_->E502_OpenUsb(handle_, serial.empty() ? nullptr : serial.c_str());
  // Throws before opened_ is set, so after a failed open the destructor frees the handle without
  // closing it.
  checkStatus(*api_, status, "Open device");
  opened_ = true;
}

void DeviceConnection::openDeviceOverUsb(const std::string& serial) {
  checkStatus(*api_, api_->E502_OpenUsb(handle_, serial.empty() ? nullptr : serial.c_str()), "Open device over USB");
  opened_ = true;
}

namespace {

// Little-endian reads from the device information record, whatever the host order.
unsigned readUnsigned(const unsigned char* bytes, int size) {
  unsigned value = 0;
  // Starts at the last, most significant byte: 0x34, 0x12 gives 0x12, then 0x1234.
  for (int i = size - 1; i >= 0; --i) value = (value << 8) | bytes[i];
  return value;
}

std::string readText(const unsigned char* bytes, std::size_t capacity) {
  const void* end = std::memchr(bytes, 0, capacity);
  // A field with no zero byte is taken at full capacity, never read past.
  std::size_t length = end == nullptr ? capacity : static_cast<std::size_t>(static_cast<const unsigned char*>(end) - bytes);
  return std::string(reinterpret_cast<const char*>(bytes), length);
}

}  // namespace

std::vector<std::string> DeviceConnection::printDeviceIdentity() {
  std::array<unsigned char, 680> info{};
  checkStatus(*api_, api_->X502_GetDevInfo2(handle_, info.data(), static_cast<uint32_t>(info.size())), "Get device info");
  // The high byte is printed before the point and the low byte after it: 0x0203 prints as 2.3.
  const unsigned fpga = readUnsigned(&info[68], 2);
  std::ostringstream identity;
  identity << "Device: " << readText(&info[0], 32) << '\n'
           << "Serial: " << readText(&info[32], 32) << '\n'
           << "FPGA version: " << (fpga >> 8) << '.' << (fpga & 0xFFu) << '\n'
           << "PLDA version: " << readUnsigned(&info[70], 1) << '\n'
           << "Board revision: " << readUnsigned(&info[71], 1) << '\n'
           << "MCU firmware: " << readUnsigned(&info[72], 4) << '\n';
  return printedLines(std::cout, identity.str());
}
