#include "packet/packet_capture.h"

#include <iostream>
#include <new>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <vector>

#include "packet/capture_settings.h"
#include "packet/capture_stats.h"
#include "packet/packet_assembler.h"
#include "packet/packet_buffer.h"
#include "packet/packet_device_setup.h"
#include "packet/receive_loop.h"
#include "packet_output/run_outputs.h"
#include "platform/monotonic_clock.h"
#include "shared/argument_values.h"
#include "shared/ctrl_handler_guard.h"
#include "shared/device_connection.h"
#include "shared/hinted_error.h"
#include "shared/printed_lines.h"
#include "shared/program_version.h"
#include "shared/run_record.h"
#include "shared/vendor_api.h"

namespace {

OutputFiles outputFilesFor(const PacketToolConfig& config) {
  return {config.csv, config.svg, config.live_html, config.live_json, config.hdf5, config.format};
}

RunOutputSettings runOutputSettingsFor(const PacketToolConfig& config, BuildVariant variant) {
  RunOutputSettings settings;
  settings.channel_count = config.channels;
  settings.di1_trace = config.di1 == Di1Mode::trace;
  settings.di1_zeroing = config.di1 == Di1Mode::zero;
  settings.live_update_period_ms = config.live_update_period_ms;
  settings.svg_history_packets = config.svg_history_packets;
  settings.range_volts = adcRangeVolts(config.range);
  settings.variant = variant;
  return settings;
}

// The final outputs, the record of the run's end and the summary, after a stop and after a
// stream failure alike (run_error: its line, else null).
void finishRun(const PacketToolConfig& config, RunOutputs& outputs, const CaptureStats& stats,
               const TickSource& clock, RunOutcome outcome, const char* run_error) {
  const std::vector<Packet> retained = outputs.finish(run_error, outcome);
  outputs.endRecord(run_error != nullptr ? RunOutcome::failed : outcome, run_error);
  printCaptureSummary(std::cout, stats, config.di1, retained, outputFilesFor(config), clock);
}

// Everything the run creates is a local in creation order, so every way out releases it in
// reverse: buffers, console handler, module, libraries. `record` comes with the tool and its
// command line; the console's lines are added as they are printed.
void capture(const PacketToolConfig& config, RunOutputs& outputs, RunRecord record) {
  const TickSource clock = platform::monotonicMilliseconds;

  VendorApi api(packetToolSymbols());
  DeviceConnection device(&api);
  device.openDevice(config.serial, config.ip, config.use_ip);
  record.device = device.printDeviceIdentity();

  const DeviceRates rates = configurePacketDevice(device, config);
  const uint64_t max_frames = maxFramesFor(config.duration_ms, rates.frame_rate);
  std::ostringstream settings;
  printCaptureSettingsHead(settings, config, rates, max_frames);
  record.settings = printedLines(std::cout, settings.str());

  outputs.start(rates.frame_rate, rates.adc_rate);
  settings.str("");
  printCaptureSettingsTail(settings, config);
  for (std::string& line : printedLines(std::cout, settings.str())) record.settings.push_back(std::move(line));

  const CtrlHandlerGuard stop_handler;
  checkStatus(api, api.X502_StreamsStart(device.handle()), "Start streams");
  device.markStreaming(true);
  record.frame_rate_hz = rates.frame_rate;
  record.adc_rate_hz = rates.adc_rate;
  record.channel_count = config.channels;
  record.adc_range_v = adcRangeVolts(config.range);
  outputs.startRecord(std::move(record));

  ReceiveLoop loop(device, config, rates, clock);
  PacketBuffer packet_buffer;
  CaptureStats stats;
  PacketAssembler assembler(assemblerSettingsFor(config, max_frames, rates.frame_rate), packet_buffer, stats, outputs,
                            std::cout, clock);

  stats.start(clock());
  try {
    loop.run(assembler, stats);
  } catch (const std::runtime_error& error) {
    // A stream that fails under a capture under way still leaves what it completed, written as
    // after a stop; its error ends the run all the same. An output that failed ends it as it is.
    if (!loop.firstAdcSeen() || outputs.packetWriteFailed()) {
      outputs.endWithError(error.what());
      throw;
    }
    assembler.dropOpenPacket();
    // A stop that fails too is tried once more when the module is released.
    if (api.X502_StreamsStop(device.handle()) == 0) device.markStreaming(false);
    try {
      finishRun(config, outputs, stats, clock, RunOutcome::failed, error.what());
    } catch (const std::runtime_error& output_error) {
      std::cerr << "Warning: " << output_error.what() << std::endl;
    }
    throw;
  }

  checkStatus(api, api.X502_StreamsStop(device.handle()), "Stop streams");
  device.markStreaming(false);
  if (config.stats_period_ms != 0 && stats.windowHasData()) stats.printOnlineStats(std::cout, config.di1, clock());
  finishRun(config, outputs, stats, clock, loop.stoppedByUser() ? RunOutcome::stopped_by_user : RunOutcome::completed,
            nullptr);
}

}  // namespace

const char* packetOutOfMemoryText() {
  return "bad allocation. The process ran out of RAM. Try a smaller duration_ms, fewer logical channels, or a lower "
         "svg_history_packets (for example svg_history_packets:10 or svg_history_packets:0 only if you really need "
         "all packets in SVG).";
}

int runPacketCapture(const PacketToolConfig& config, BuildVariant variant, std::vector<std::string> command_line) {
  // Nothing is opened or written before the run's files are known to differ and to be its own,
  // and the module is opened only once every one of them is held.
  RunOutputs outputs(outputFilesFor(config), runOutputSettingsFor(config, variant));
  RunRecord record;
  record.tool = programName("corvane", variant);
  record.command_line = std::move(command_line);
  try {
    capture(config, outputs, std::move(record));
  } catch (const std::exception& error) {
    const bool out_of_memory = dynamic_cast<const std::bad_alloc*>(&error) != nullptr;
    const bool kept = outputs.keepsRecords();
    // A failure between the waiting page and the first packet (the spool, the stream's start, the
    // buffers) is told to the page too, which would otherwise wait for a packet forever.
    if (!kept) outputs.endWaitingPage(out_of_memory ? "out of memory" : error.what());
    // The record of a run that failed once its streams ran, whatever failed, after every file it
    // lists; the error line stays the one that ended the run.
    try {
      outputs.endRecord(RunOutcome::failed, out_of_memory ? packetOutOfMemoryText() : error.what());
    } catch (const std::runtime_error& record_error) {
      std::cerr << "Warning: " << record_error.what() << std::endl;
    }
    // Packets this run could not write out stay in its spool; the user learns how to convert them.
    if (!kept || dynamic_cast<const std::runtime_error*>(&error) == nullptr) throw;
    throw HintedError(error.what(), outputs.recoveryHint());
  }
  return 0;
}
