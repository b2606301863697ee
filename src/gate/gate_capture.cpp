#include "gate/gate_capture.h"

#include <iostream>
#include <stdexcept>
#include <vector>

#include "gate/elapsed_ticks.h"
#include "gate/gate_capture_settings.h"
#include "gate/gate_csv.h"
#include "gate/gate_device_setup.h"
#include "gate/gate_progress_report.h"
#include "gate/gate_summary.h"
#include "gate/gate_svg.h"
#include "gate/gate_window_assembler.h"
#include "platform/monotonic_clock.h"
#include "shared/argument_values.h"
#include "shared/device_connection.h"
#include "shared/vendor_api.h"

namespace {

constexpr uint32_t convert_to_volts = 1;

// Feeds decoded blocks to the assembler until it holds the target, or ends the run on a
// time-out; whatever arrives after the last window is left unread.
void receiveWindows(DeviceConnection& device, const GateToolConfig& config, BuildVariant variant,
                    GateWindowAssembler& assembler, std::uint64_t loop_start) {
  const VendorApi& api = device.api();
  std::vector<uint32_t> raw(config.recv_block);
  std::vector<double> adc(config.recv_block);
  std::vector<uint32_t> din(config.recv_block);
  std::uint64_t last_data = loop_start;

  while (!assembler.isComplete()) {
    const int32_t received = api.X502_Recv(device.handle(), raw.data(), config.recv_block, config.recv_timeout_ms);
    if (received < 0) throw std::runtime_error("X502_Recv failed: " + describeStatus(api, received));
    const std::uint64_t now = platform::monotonicMilliseconds();

    if (received == 0) {
      if (timeoutExpired(now, last_data, config.clock_wait_ms)) {
        if (assembler.windowCount() == 0 && !assembler.initialized())
          throw std::runtime_error(
              "Timeout waiting for external ADC clock on DI_SYN1. Streams start immediately in this program, so a "
              "timeout here usually means there is no valid clock on DI_SYN1.");
        throw std::runtime_error("External ADC clock stalled before capture completed.");
      }
      if (timeoutExpired(now, assembler.lastProgress(), config.window_wait_ms))
        gateProgressReport(config, assembler, now, variant);
      continue;
    }

    last_data = now;
    uint32_t adc_count = config.recv_block;
    uint32_t din_count = config.recv_block;
    checkStatus(api,
                api.X502_ProcessData(device.handle(), raw.data(), static_cast<uint32_t>(received), convert_to_volts,
                                     adc.data(), &adc_count, din.data(), &din_count),
                "Process ADC+DIN data");
    assembler.addBlock(std::span(adc).first(adc_count), std::span(din).first(din_count), now);

    // The basic build looks at the window time-out only while the clock is silent.
    if (variant == BuildVariant::full && !assembler.isComplete() &&
        timeoutExpired(now, assembler.lastProgress(), config.window_wait_ms))
      gateProgressReport(config, assembler, now, variant);
  }
}

}  // namespace

int runGateCapture(const GateToolConfig& config, BuildVariant variant) {
  VendorApi api(gateToolSymbols());
  DeviceConnection device(&api);
  device.openDeviceOverUsb(config.serial);
  device.printDeviceIdentity();
  configureGateDevice(device, config);
  printGateCaptureSettings(std::cout, config);

  checkStatus(api, api.X502_StreamsStart(device.handle()), "Start streams");
  device.markStreaming(true);

  const std::uint64_t loop_start = platform::monotonicMilliseconds();
  GateWindowAssembler assembler(config.windows, loop_start, variant, platform::monotonicMilliseconds);
  receiveWindows(device, config, variant, assembler, loop_start);

  checkStatus(api, api.X502_StreamsStop(device.handle()), "Stop streams");
  device.markStreaming(false);

  const double frame_rate = gateFrameRate(config);
  writeGateCsv(config.csv, assembler.storedWindows(), frame_rate);
  writeGateSvg(config.svg, assembler.storedWindows(), frame_rate, adcRangeVolts(config.range), config.plot_windows,
               config);
  printGateSummary(config, assembler.storedWindows());
  return 0;
}
