/*
 * Brings an open module to a configured and enabled ADC+DIN input stream, and works out the frame
 * limit of a packet. configurePacketDevice sends the settings through the vendor API in a fixed
 * order, starting with mode and clocks, because the rates depend on the reference frequency and
 * channel count set before them. DeviceRates carries each requested rate into a call and holds the
 * module's answer afterwards. checkRates judges those answers before the buffers are sized and the
 * streams enabled.
 */
#include "packet/packet_device_setup.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <sstream>
#include <stdexcept>

#include "shared/vendor_arguments.h"

namespace {

constexpr double kEthernetInputLimit = 2500000.0;  // words/s

uint32_t pullMask(const PacketToolConfig& config) {
  return (config.pullup_syn1 ? kPullupDiSyn1 : 0u) | (config.pullup_syn2 ? kPullupDiSyn2 : 0u) |
         (config.pulldown_conv_in ? kPulldownConvIn : 0u) | (config.pulldown_start_in ? kPulldownStartIn : 0u);
}

// A refused internal reference ends the setup, while a refused external one does so only up to
// kMaxExtRefHz; above it the refusal becomes a warning on stderr.
void setReferenceFrequency(const VendorApi& api, X502Handle handle, const PacketToolConfig& config) {
  if (config.clock == SyncMode::internal) {
    checkStatus(api, api.X502_SetRefFreq(handle, config.internal_ref_hz), "Set internal reference frequency");
    return;
  }
  const int32_t status = api.X502_SetExtRefFreqValue(handle, config.sample_clock_hz);
  if (status == 0) return;
  // Above the module's range a refused external reference is left to its own divider setup.
  if (config.sample_clock_hz <= kMaxExtRefHz) checkStatus(api, status, "Set external reference frequency");
  std::ostringstream warning;
  warning << "Warning: X502_SetExtRefFreqValue(" << config.sample_clock_hz
          << ") failed, continuing with manual divider configuration: " << describeStatus(api, status) << "\n";
  std::cerr << warning.str();
}

void checkRates(const DeviceRates& rates, bool over_ethernet) {
  // The tolerance is one millionth of the ADC rate but at least 0.5 Hz: 2 Hz at 2 MHz, 0.5 Hz at
  // 100 kHz.
  if (std::fabs(rates.din_rate - rates.adc_rate) > std::max(rates.adc_rate * 1e-6, 0.5)) {
    std::ostringstream message;
    message << "ADC and DIN frequencies no longer match closely enough for 1:1 masking logic. "
            << "ADC=" << rates.adc_rate << " Hz, DIN=" << rates.din_rate << " Hz.";
    throw std::runtime_error(message.str());
  }
  // Both streams share the link, so their words add up; 1250000 Hz each gives exactly the limit
  // and still passes.
  const double total = rates.adc_rate + rates.din_rate;
  if (over_ethernet && total > kEthernetInputLimit) {
    std::ostringstream message;
    message << "Current Ethernet input load is too high for E-502: ADC " << rates.adc_rate << " Hz + DIN "
            << rates.din_rate << " Hz = " << total
            << " words/s, while the documented Ethernet input-only limit is about 2500000 words/s.";
    throw std::runtime_error(message.str());
  }
}

}  // namespace

DeviceRates configurePacketDevice(const DeviceConnection& device, const PacketToolConfig& config) {
  const VendorApi& api = device.api();
  const X502Handle handle = device.handle();
  checkStatus(api, api.X502_SetMode(handle, kFpgaMode), "Set FPGA mode");
  // Streams may still be running or enabled from earlier use; both statuses are dropped, so a
  // refusal here does not end the setup.
  api.X502_StreamsStop(handle);
  api.X502_StreamsDisable(handle, kAllStreams);
  checkStatus(api, api.X502_SetSyncMode(handle, static_cast<uint32_t>(config.clock)), "Set sync mode");
  checkStatus(api, api.X502_SetSyncStartMode(handle, static_cast<uint32_t>(config.start)), "Set sync start mode");
  setReferenceFrequency(api, handle, config);
  checkStatus(api, api.X502_SetLChannelCount(handle, config.channels), "Set logical channel count");
  const auto mode = static_cast<uint32_t>(config.mode);
  const auto range = static_cast<uint32_t>(config.range);
  checkStatus(api, api.X502_SetLChannel(handle, 0, config.ch1, mode, range, 1), "Set logical channel 0");
  if (config.channels >= 2)
    checkStatus(api, api.X502_SetLChannel(handle, 1, config.ch2, mode, range, 1), "Set logical channel 1");

  DeviceRates rates;
  // An internal clock without a given sample clock also runs at maximum speed; an external clock
  // never does.
  rates.maximum_speed = config.clock == SyncMode::internal && (config.sample_clock_max || !config.sample_clock_given);
  if (rates.maximum_speed) {
    rates.adc_rate = config.internal_ref_hz;
    // No frame rate is passed here, so the next call reads both effective rates back.
    checkStatus(api, api.X502_SetAdcFreq(handle, &rates.adc_rate, nullptr), "Set ADC frequency to maximum");
    checkStatus(api, api.X502_GetAdcFreq(handle, &rates.adc_rate, &rates.frame_rate), "Get effective ADC frequency");
  } else {
    // Frames without idle slots, so that ADC samples arrive at the DIN rate and pair 1:1 with
    // DIN words; with one channel a half-rate frame request would leave every other slot empty.
    rates.adc_rate = config.sample_clock_hz;
    // Two channels at 1000000 Hz ask for 500000 frames/s each.
    rates.frame_rate = config.sample_clock_hz / config.channels;
    checkStatus(api, api.X502_SetAdcFreq(handle, &rates.adc_rate, &rates.frame_rate), "Set ADC frequency");
  }
  // DIN is requested at the ADC rate the module returned, not the one asked for, so that rounding
  // of the ADC rate does not break the pairing.
  rates.din_rate = rates.adc_rate;
  checkStatus(api, api.X502_SetDinFreq(handle, &rates.din_rate), "Set DIN frequency");
  checkRates(rates, config.use_ip);

  checkStatus(api, api.X502_SetStreamBufSize(handle, kInputDirection, config.buffer_words), "Set input buffer size");
  checkStatus(api, api.X502_SetStreamStep(handle, kInputDirection, config.step_words), "Set input stream step");
  checkStatus(api, api.X502_SetDigInPullup(handle, pullMask(config)), "Set digital input pullups/pulldowns");
  // Passes the settings made above to the module, so it must follow them.
  checkStatus(api, api.X502_Configure(handle, kConfigureNoFlags), "Configure device");
  checkStatus(api, api.X502_StreamsEnable(handle, kAdcStream | kDinStream), "Enable ADC+DIN stream");
  return rates;
}

uint64_t maxFramesFor(double duration_ms, double frame_rate) {
  // 10 ms at 50000 frames/s gives 500 frames.
  const double frames = std::round(duration_ms / 1000.0 * frame_rate);  // halves away from zero
  // The negated comparison also catches NaN, which would pass a plain frames < 1.0 test.
  if (!(frames >= 1.0)) return 1;
  // Beyond any list the packet buffer could hold; resetPacketBuffer reports it as out of memory.
  if (frames >= 18446744073709551616.0) return std::numeric_limits<uint64_t>::max();
  // The value is now at least 1 and below 2^64, so the conversion is well defined.
  return static_cast<uint64_t>(frames);
}
