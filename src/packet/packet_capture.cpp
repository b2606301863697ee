#include "packet/packet_capture.h"

#include <algorithm>
#include <charconv>
#include <iostream>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "packet/capture_settings.h"
#include "packet/capture_stats.h"
#include "packet/file_packet_sink.h"
#include "packet/held_outputs.h"
#include "packet/packet_assembler.h"
#include "packet/packet_buffer.h"
#include "packet/packet_device_setup.h"
#include "packet/packet_history.h"
#include "packet/receive_loop.h"
#include "packet_output/final_csv.h"
#include "packet_output/final_svg.h"
#include "packet_output/live_snapshot.h"
#include "platform/monotonic_clock.h"
#include "platform/shell_word.h"
#include "record/output_files.h"
#include "shared/argument_values.h"
#include "shared/ctrl_handler_guard.h"
#include "shared/device_connection.h"
#include "shared/distinct_outputs.h"
#include "shared/hinted_error.h"
#include "shared/vendor_api.h"

namespace {

// Every file the run writes; two that lead to one file would destroy each other's text.
void requireDistinctRunOutputs(const OutputFiles& files) {
  std::vector<NamedOutput> outputs = {{"csv:", files.csv_path},
                                      {"svg:", files.svg_path},
                                      {"live_html:", files.live_html_path},
                                      {"live_json:", files.live_json_path}};
  const std::string script = dataScriptPath(files);
  if (script != files.live_json_path) outputs.push_back({"data script", script});
  outputs.push_back({"spool", SpoolFile::pathFor(files)});
  requireDistinctOutputs(outputs);
}

// A command to paste into the shell as it is: the paths quoted where that shell needs it, the
// frame rate in the shortest form that reads back as the same number.
std::string recoveryHint(const std::string& spool, double frame_rate, const std::string& csv) {
  char rate[32];
  char* const rate_end = std::to_chars(rate, rate + sizeof rate, frame_rate).ptr;
  return "Completed packets are kept in " + spool + "; convert them with: corvane-recover spool:" +
         platform::shellWord(spool) + " frame_rate:" + std::string(rate, rate_end) + " csv:" + platform::shellWord(csv);
}

// The open packet is dropped, so its samples leave the run's totals too: the summary then reads
// as after a stop that came before it. A frame was counted with its last channel's sample.
void dropOpenPacket(const PacketAssembler& assembler, const PacketBuffer& buffer, uint32_t channels,
                    CaptureStats& stats) {
  if (!assembler.packetOpen()) return;
  stats.total.kept_samples -= buffer.samples_in_packet;
  stats.total.zeroed_samples -= buffer.zeroed_in_packet;
  stats.total.frames -= (channels == 2 ? buffer.ch2 : buffer.ch1).size();
}

// What a capture writes once its loop has ended, after a stop and after a stream failure alike
// (run_error: its line, else null). The live files end with the newest packet first, so the
// page shows where and how the run ended.
void writeFinalOutputs(const PacketToolConfig& config, const OutputFiles& files, HeldOutputs& outputs,
                       PacketAssembler& assembler, PacketHistory& history, const CaptureStats& stats,
                       double frame_rate, BuildVariant variant, const TickSource& clock, const char* run_error) {
  assembler.publishRunEnd(run_error);
  // The packets go over to the SVG list whole; nothing needs the history afterwards.
  const std::vector<Packet> retained = history.takeAll();
  writeFinalCsv(files, outputs.csv, frame_rate);
  outputs.spool.removeConverted();
  writeFinalSvg(outputs.svg, files.svg_path, retained, frame_rate, adcRangeVolts(config.range), variant);
  printCaptureSummary(std::cout, stats, config.di1, retained, config.csv, config.svg, clock);
}

// The live files of a run that ends with nothing else written name its error; a live file
// that cannot take it must not hide that error.
void publishRunError(PacketAssembler& assembler, const char* error) {
  try {
    assembler.publishRunEnd(error);
  } catch (const std::runtime_error&) {
  }
}

// Everything the run creates is a local in creation order, so every way out releases it in
// reverse: buffers, console handler, module, libraries. frame_rate is set once it is known.
void capture(const PacketToolConfig& config, BuildVariant variant, const OutputFiles& files, HeldOutputs& outputs,
             double& frame_rate) {
  const TickSource clock = platform::monotonicMilliseconds;

  VendorApi api(packetToolSymbols());
  DeviceConnection device(&api);
  device.openDevice(config.serial, config.ip, config.use_ip);
  device.printDeviceIdentity();

  const DeviceRates rates = configurePacketDevice(device, config);
  frame_rate = rates.frame_rate;
  const uint64_t max_frames = maxFramesFor(config.duration_ms, rates.frame_rate);
  printCaptureSettingsHead(std::cout, config, rates, max_frames);

  initLiveFiles(outputs.live, variant);
  initSpool(outputs.spool, static_cast<int32_t>(config.channels), config.di1 == Di1Mode::trace);
  printCaptureSettingsTail(std::cout, config);

  const CtrlHandlerGuard stop_handler;
  checkStatus(api, api.X502_StreamsStart(device.handle()), "Start streams");
  device.markStreaming(true);

  const uint32_t block = std::max(config.recv_block, config.step_words);
  WorkBuffers buffers(block);
  PairingQueues queues(block);
  PacketHistory history(config.svg_history_packets);
  PacketBuffer packet_buffer;
  CaptureStats stats;
  FilePacketSink sink(outputs.spool, outputs.live, {rates.frame_rate, config.live_update_period_ms, variant});
  PacketAssembler assembler(assemblerSettingsFor(config, max_frames, rates.frame_rate), packet_buffer, history, stats,
                            sink, std::cout, clock);

  const uint64_t first_data_wait_start = clock();
  stats.start(clock());
  bool first_adc_seen = false;
  try {
    runReceiveLoop(device, config, rates, buffers, queues, assembler, stats, first_data_wait_start, clock,
                   first_adc_seen);
  } catch (const std::runtime_error& error) {
    // A stream that fails under a capture under way still leaves what it completed, written as
    // after a stop; its error ends the run all the same. An output that failed ends it as it is.
    if (!first_adc_seen || sink.failed()) {
      publishRunError(assembler, error.what());
      throw;
    }
    dropOpenPacket(assembler, packet_buffer, config.channels, stats);
    // A stop that fails too is tried once more when the module is released.
    if (api.X502_StreamsStop(device.handle()) == 0) device.markStreaming(false);
    try {
      writeFinalOutputs(config, files, outputs, assembler, history, stats, rates.frame_rate, variant, clock,
                        error.what());
    } catch (const std::runtime_error& output_error) {
      std::cerr << "Warning: " << output_error.what() << std::endl;
    }
    throw;
  }

  checkStatus(api, api.X502_StreamsStop(device.handle()), "Stop streams");
  device.markStreaming(false);
  if (config.stats_period_ms != 0 && stats.windowHasData()) stats.printOnlineStats(std::cout, config.di1, clock());
  writeFinalOutputs(config, files, outputs, assembler, history, stats, rates.frame_rate, variant, clock, nullptr);
}

}  // namespace

int runPacketCapture(const PacketToolConfig& config, BuildVariant variant) {
  // Nothing is opened or written before the run's files are known to differ and to be its own,
  // and the module is opened only once every one of them is held.
  const OutputFiles files{config.csv, config.svg, config.live_html, config.live_json};
  requireDistinctRunOutputs(files);
  HeldOutputs outputs(files);
  double frame_rate = 0.0;
  try {
    capture(config, variant, files, outputs, frame_rate);
  } catch (const std::exception& error) {
    const bool kept = outputs.spool.holdsRecords();
    // A failure between the waiting page and the first packet (the spool, the stream's start, the
    // buffers) is told to the page too, which would otherwise wait for a packet forever.
    if (!kept && outputs.live.awaitRunEnd()) {
      const bool out_of_memory = dynamic_cast<const std::bad_alloc*>(&error) != nullptr;
      try {
        writeRunEndBeforeAnyPacket(outputs.live, out_of_memory ? "out of memory" : error.what());
      } catch (const std::exception&) {
      }
    }
    // Packets this run could not write out stay in its spool; the user learns how to convert them.
    if (!kept || dynamic_cast<const std::runtime_error*>(&error) == nullptr) throw;
    throw HintedError(error.what(), recoveryHint(outputs.spool.path(), frame_rate, files.csv_path));
  }
  return 0;
}
