#include "packet/packet_capture.h"

#include <algorithm>
#include <iostream>

#include "packet/capture_settings.h"
#include "packet/capture_stats.h"
#include "packet/file_packet_sink.h"
#include "packet/packet_assembler.h"
#include "packet/packet_buffer.h"
#include "packet/packet_device_setup.h"
#include "packet/packet_history.h"
#include "packet/receive_loop.h"
#include "packet_output/final_csv.h"
#include "packet_output/final_svg.h"
#include "packet_output/live_snapshot.h"
#include "packet_output/output_files.h"
#include "packet_output/spool_file.h"
#include "platform/monotonic_clock.h"
#include "shared/argument_values.h"
#include "shared/ctrl_handler_guard.h"
#include "shared/device_connection.h"
#include "shared/vendor_api.h"

// Everything the run creates is a local in creation order, so every way out releases it in
// reverse: buffers, console handler, output files, module, libraries.
int runPacketCapture(const PacketToolConfig& config, BuildVariant variant) {
  const TickSource clock = platform::monotonicMilliseconds;

  VendorApi api(packetToolSymbols());
  DeviceConnection device(&api);
  device.openDevice(config.serial, config.ip, config.use_ip);
  device.printDeviceIdentity();

  const DeviceRates rates = configurePacketDevice(device, config);
  const uint64_t max_frames = maxFramesFor(config.duration_ms, rates.frame_rate);
  printCaptureSettingsHead(std::cout, config, rates, max_frames);

  const OutputFiles files{config.csv, config.svg, config.live_html, config.live_json};
  initLiveFiles(files, variant);
  initSpool(files, static_cast<int32_t>(config.channels), config.di1 == Di1Mode::trace);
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
  FilePacketSink sink(files, rates.frame_rate, variant);
  PacketAssembler assembler(assemblerSettingsFor(config, max_frames, rates.frame_rate), packet_buffer, history, stats,
                            sink, std::cout, clock);

  const uint64_t first_data_wait_start = clock();
  stats.start(clock());
  runReceiveLoop(device, config, rates, buffers, queues, assembler, stats, first_data_wait_start, clock);
  assembler.publishRunEnd();

  checkStatus(api, api.X502_StreamsStop(device.handle()), "Stop streams");
  device.markStreaming(false);
  if (config.stats_period_ms != 0 && stats.windowHasData()) stats.printOnlineStats(std::cout, config.di1, clock());

  // The packets go over to the SVG list whole; nothing needs the history afterwards.
  const std::vector<Packet> retained = history.takeAll();
  writeFinalCsv(files, rates.frame_rate);
  writeFinalSvg(files, retained, rates.frame_rate, adcRangeVolts(config.range), variant);
  printCaptureSummary(std::cout, stats, config.di1, retained, config.csv, config.svg, clock);
  return 0;
}
