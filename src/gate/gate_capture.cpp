#include "gate/gate_capture.h"

#include <chrono>
#include <exception>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "gate/elapsed_ticks.h"
#include "gate/gate_capture_settings.h"
#include "gate/gate_csv_hold.h"
#include "gate/gate_device_setup.h"
#include "gate/gate_hdf5_hold.h"
#include "gate/gate_progress_report.h"
#include "gate/gate_summary.h"
#include "gate/gate_svg.h"
#include "gate/gate_window_assembler.h"
#include "gate/gate_window_tally.h"
#include "platform/console_stop.h"
#include "platform/monotonic_clock.h"
#include "platform/terminal.h"
#include "shared/argument_values.h"
#include "shared/ctrl_handler_guard.h"
#include "shared/device_connection.h"
#include "shared/distinct_outputs.h"
#include "shared/held_file.h"
#include "shared/printed_lines.h"
#include "shared/program_version.h"
#include "shared/progress_line.h"
#include "shared/run_record.h"
#include "shared/run_record_file.h"
#include "shared/utc_timestamp.h"
#include "shared/vendor_api.h"
#include "shared/vendor_arguments.h"

namespace {

// Feeds decoded blocks to the assembler until it holds the target or the user stops the run,
// or ends the run on a time-out; whatever arrives after the last window is left unread. The
// progress line lives as long as the loop, so it is gone before anything else is printed. The
// CSV's lines go on to its writing thread at least a few times a second, windows or not.
void receiveWindows(DeviceConnection& device, const GateToolConfig& config, BuildVariant variant,
                    GateWindowAssembler& assembler, std::uint64_t loop_start, GateCsvHold* csv) {
  const VendorApi& api = device.api();
  std::vector<uint32_t> raw(config.recv_block);
  std::vector<double> adc(config.recv_block);
  std::vector<uint32_t> din(config.recv_block);
  std::uint64_t last_data = loop_start;
  ProgressLine progress(std::cerr, platform::standardErrorIsTerminal(), platform::monotonicMilliseconds);
  bool length_judged = false;

  while (!assembler.isComplete()) {
    if (platform::stopRequested()) return;
    const int32_t received = api.X502_Recv(device.handle(), raw.data(), config.recv_block, config.recv_timeout_ms);
    if (received < 0) throw std::runtime_error("X502_Recv failed: " + describeStatus(api, received));
    const std::uint64_t now = platform::monotonicMilliseconds();
    if (csv) csv->handOnDue(now);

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
                api.X502_ProcessData(device.handle(), raw.data(), static_cast<uint32_t>(received), kProcessInVolts,
                                     adc.data(), &adc_count, din.data(), &din_count),
                "Process ADC+DIN data");
    assembler.addBlock(std::span(adc).first(adc_count), std::span(din).first(din_count), now);
    // Judged once, on the first window: from then on the user knows what time_us means.
    if (!length_judged && assembler.windowCount() > 0) {
      length_judged = true;
      const std::string warning = windowLengthWarning(config, assembler.firstWindowLength());
      if (!warning.empty()) {
        progress.erase();
        std::cerr << warning << std::flush;
      }
    }
    if (assembler.isComplete() || platform::stopRequested()) return;

    // The basic build looks at the window time-out only while the clock is silent.
    if (variant == BuildVariant::full && timeoutExpired(now, assembler.lastProgress(), config.window_wait_ms))
      gateProgressReport(config, assembler, now, variant);
    if (progress.due())
      progress.show("Windows: " + std::to_string(assembler.windowCount()) + " of " + std::to_string(config.windows));
  }
}

// The files a run keeps, held before the module is opened, with what is counted for its record.
// The windows go to the CSV, the HDF5 file or both, as format: says.
struct GateRun {
  GateCsvHold* csv;    // none with format:hdf5
  GateHdf5Hold* hdf5;  // none with format:csv
  platform::OutputFile& svg;
  RunRecordFile& record;
  GateWindowTally& tally;

  void addWindow(std::span<const double> ch1, std::span<const double> ch2, std::uint64_t start_frame) {
    if (csv) csv->addWindow(ch1, ch2);
    if (hdf5) hdf5->addWindow(ch1, ch2, start_frame);
    tally.add(ch1, ch2);
  }
  bool windowOutputFailed() const { return (csv && csv->failed()) || (hdf5 && hdf5->failed()); }
  void waitForQueuedWrites() {
    if (csv) csv->waitForQueuedWrites();
    if (hdf5) hdf5->waitForQueuedWrites();
  }

  // The files that hold this run's text.
  std::vector<RecordedFile> keptFiles(const GateToolConfig& config) const {
    std::vector<RecordedFile> files;
    if (csv && csv->file().kept()) files.push_back({config.csv, csv->file().size()});
    if (hdf5 && hdf5->file().kept()) files.push_back({config.hdf5, hdf5->file().size()});
    if (svg.kept()) files.push_back({config.svg, svg.size()});
    return files;
  }
  void endRecord(const GateToolConfig& config, RunOutcome outcome, const char* error) {
    record.end(outcome, error, tally.count(), tally.totalLength(), keptFiles(config));
  }
};

// The CSV and the HDF5 file already hold all but their last windows' data. The record of the
// run's end comes once they are written, before the summary.
void writeGateOutputs(const GateToolConfig& config, GateRun& run, RunOutcome outcome, const char* run_error) {
  const std::string capture_end = utcTimestamp(std::chrono::system_clock::now());
  if (run.csv) run.csv->flushAndSync();
  if (run.hdf5) run.hdf5->finish(run.record.record(), capture_end, outcome, run_error);
  writeGateSvg(run.svg, config.svg, run.tally, gateFrameRate(config), adcRangeVolts(config.range), config);
  run.endRecord(config, outcome, run_error);
  printGateSummary(config, run.tally);
}

// Everything the capture creates is a local in creation order, so every way out releases it in
// reverse, the module before the caller's files.
int captureWindows(const GateToolConfig& config, BuildVariant variant, GateRun& run, RunRecord record) {
  VendorApi api(gateToolSymbols());
  DeviceConnection device(&api);
  device.openDeviceOverUsb(config.serial);
  record.device = device.printDeviceIdentity();
  configureGateDevice(device, config);
  std::ostringstream settings;
  printGateCaptureSettings(settings, config);
  record.settings = printedLines(std::cout, settings.str());

  const CtrlHandlerGuard stop_handler;
  checkStatus(api, api.X502_StreamsStart(device.handle()), "Start streams");
  device.markStreaming(true);
  record.frame_rate_hz = gateFrameRate(config);
  record.adc_rate_hz = config.clock_hz;
  record.channel_count = 2;
  record.count_key = "windows";
  run.record.start(std::move(record));

  const std::uint64_t loop_start = platform::monotonicMilliseconds();
  GateWindowAssembler assembler(config.windows, loop_start, variant, platform::monotonicMilliseconds,
                                [&](std::span<const double> ch1, std::span<const double> ch2) {
                                  run.addWindow(ch1, ch2, assembler.windowStartFrame());
                                },
                                expectedFramesPerWindow(config));
  // A failure once some windows are stored, the stop of the streams included, still finishes
  // the outputs of those windows, and only then ends the run with its message. A CSV or HDF5
  // file that cannot take a window ends the run at once, as one that cannot take the last
  // windows does; since they are written behind the capture, those handed on before the
  // failure are waited for, and one that could not be written ends the run with its file's
  // error instead.
  std::exception_ptr failure;
  std::string failure_line;
  try {
    receiveWindows(device, config, variant, assembler, loop_start, run.csv);
    checkStatus(api, api.X502_StreamsStop(device.handle()), "Stop streams");
    device.markStreaming(false);
  } catch (const std::exception& error) {
    if (assembler.windowCount() == 0 || run.windowOutputFailed()) throw;
    run.waitForQueuedWrites();
    failure = std::current_exception();
    failure_line = error.what();
  }

  const RunOutcome outcome = assembler.isComplete() ? RunOutcome::completed : RunOutcome::stopped_by_user;
  if (failure) {
    // The module is failing already; its stop result would only hide the first error.
    if (device.streaming() && api.X502_StreamsStop(device.handle()) == 0) device.markStreaming(false);
  } else if (!assembler.isComplete()) {
    std::cout << "Capture stopped by user after " << assembler.windowCount() << " of " << config.windows
              << " windows\n"
              << std::flush;
    if (assembler.windowCount() == 0) {
      run.endRecord(config, outcome, nullptr);
      return 0;
    }
  }

  if (!failure) {
    writeGateOutputs(config, run, outcome, nullptr);
    return 0;
  }
  // The stream's failure is what ended the run, so it stays the error line; a failure to
  // write the outputs is told before it.
  try {
    writeGateOutputs(config, run, RunOutcome::failed, failure_line.c_str());
  } catch (const std::exception& error) {
    std::cerr << "Warning: " + std::string(error.what()) + "\n";
  }
  std::rethrow_exception(failure);
}

}  // namespace

// The files are held first and given up last, in the order CSV, HDF5, SVG, record.
int runGateCapture(const GateToolConfig& config, BuildVariant variant, std::vector<std::string> command_line) {
  const bool csv_wanted = writesCsv(config.format);
  const bool hdf5_wanted = writesHdf5(config.format);
  const std::string record_path = RunRecordFile::pathFor(csv_wanted ? config.csv : config.hdf5);
  std::vector<NamedOutput> outputs;
  if (csv_wanted) outputs.push_back({"csv:", config.csv});
  if (hdf5_wanted) outputs.push_back({"hdf5:", config.hdf5});
  outputs.push_back({"svg:", config.svg});
  outputs.push_back({"run record", record_path});
  requireDistinctOutputs(outputs);
  std::optional<GateCsvHold> csv;
  if (csv_wanted) csv.emplace(config.csv, gateFrameRate(config));
  std::optional<GateHdf5Hold> hdf5;
  if (hdf5_wanted) hdf5.emplace(config);
  // The picture is written only at the end, so its place is held now, without touching it: a
  // run that could not keep its picture must not start.
  HeldFile svg(config.svg, "Cannot open SVG for writing: ");
  RunRecordFile record_file(record_path);
  GateWindowTally tally(config.plot_windows);
  GateRun run{csv ? &*csv : nullptr, hdf5 ? &*hdf5 : nullptr, svg, record_file, tally};

  RunRecord record;
  record.tool = programName("tessira", variant);
  record.command_line = std::move(command_line);
  try {
    return captureWindows(config, variant, run, std::move(record));
  } catch (const std::exception& error) {
    // The record of a run that failed once its streams ran, whatever failed; the error line
    // stays the one that ended the run.
    try {
      run.endRecord(config, RunOutcome::failed, error.what());
    } catch (const std::runtime_error& record_error) {
      std::cerr << "Warning: " << record_error.what() << std::endl;
    }
    throw;
  }
}
