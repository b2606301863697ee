#include "gate/gate_device_setup.h"

#include <iostream>
#include <sstream>

#include "shared/vendor_arguments.h"

void configureGateDevice(DeviceConnection& device, const GateToolConfig& config) {
  const VendorApi& api = device.api();
  X502Handle handle = device.handle();

  checkStatus(api, api.X502_SetMode(handle, kFpgaMode), "Set FPGA mode");
  // Whatever an earlier run left behind; failures here mean nothing was running.
  api.X502_StreamsStop(handle);
  api.X502_StreamsDisable(handle, kAllStreams);
  checkStatus(api, api.X502_SetSyncMode(handle, static_cast<uint32_t>(config.clock)), "Set external clock on DI_SYN1");
  checkStatus(api, api.X502_SetSyncStartMode(handle, static_cast<uint32_t>(SyncMode::internal)),
              "Set immediate stream start");

  const int32_t reference_status = api.X502_SetExtRefFreqValue(handle, config.clock_hz);
  if (reference_status != 0) {
    // Within the module's range a refused reference value is fatal; faster clocks only lose the reference.
    if (config.clock_hz <= kMaxExtRefHz) checkStatus(api, reference_status, "Set external reference frequency");
    // Built whole, so that the unbuffered stream writes the line at once.
    std::ostringstream warning;
    warning << "Warning: X502_SetExtRefFreqValue(" << config.clock_hz
            << ") failed, continuing with nominal timing only: " << describeStatus(api, reference_status) << '\n';
    std::cerr << warning.str();
  }

  const auto mode = static_cast<uint32_t>(config.mode);
  const auto range = static_cast<uint32_t>(config.range);
  checkStatus(api, api.X502_SetLChannelCount(handle, 2), "Set logical channel count");
  checkStatus(api, api.X502_SetLChannel(handle, 0, config.ch1, mode, range, 1), "Set logical channel 0");
  checkStatus(api, api.X502_SetLChannel(handle, 1, config.ch2, mode, range, 1), "Set logical channel 1");
  checkStatus(api, api.X502_SetAdcFreqDivider(handle, 1), "Set ADC frequency divider");
  checkStatus(api, api.X502_SetAdcInterframeDelay(handle, 0), "Set ADC interframe delay");
  // One DIN word per two-channel frame, so frames and gate levels pair one to one.
  checkStatus(api, api.X502_SetDinFreqDivider(handle, 2), "Set DIN frequency divider");
  checkStatus(api, api.X502_SetStreamBufSize(handle, kInputDirection, config.buffer_words), "Set input buffer size");
  checkStatus(api, api.X502_SetStreamStep(handle, kInputDirection, config.step_words), "Set input stream step");
  const uint32_t pulls = (config.pullup_syn1 ? kPullupDiSyn1 : 0) | (config.pulldown_start_in ? kPulldownStartIn : 0);
  checkStatus(api, api.X502_SetDigInPullup(handle, pulls), "Set digital input pullups/pulldowns");
  checkStatus(api, api.X502_Configure(handle, kConfigureNoFlags), "Configure device");
  checkStatus(api, api.X502_StreamsEnable(handle, kAdcStream | kDinStream), "Enable ADC+DIN stream");
}
