#include "packet_output/run_outputs.h"

#include <filesystem>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <utility>

#include "packet_output/final_csv.h"
#include "packet_output/final_hdf5.h"
#include "packet_output/final_svg.h"
#include "packet_output/spool_end_warning.h"
#include "platform/file_identity.h"
#include "platform/shell_word.h"
#include "shared/distinct_outputs.h"
#include "shared/shortest_number.h"

namespace {

// The run's record lies beside the CSV, or beside the HDF5 file where there is no CSV.
std::string recordPathFor(const OutputFiles& files) {
  return RunRecordFile::pathFor(writesCsv(files.format) ? files.csv_path : files.hdf5_path);
}

std::string partPathFor(const std::string& hdf5_path) { return platform::fileNamedBy(hdf5_path) + ".part"; }

// Every file the run writes; two that lead to one file would destroy each other's text.
const OutputFiles& distinctOutputs(const OutputFiles& files) {
  std::vector<NamedOutput> outputs;
  if (writesCsv(files.format)) outputs.push_back({"csv:", files.csv_path});
  outputs.push_back({"svg:", files.svg_path});
  outputs.push_back({"live_html:", files.live_html_path});
  outputs.push_back({"live_json:", files.live_json_path});
  const std::string script = dataScriptPath(files);
  if (script != files.live_json_path) outputs.push_back({"data script", script});
  const std::string spool = SpoolFile::pathFor(files);
  outputs.push_back({"spool", spool});
  outputs.push_back({"packet table", packetTablePathFor(spool)});
  outputs.push_back({"run record", recordPathFor(files)});
  if (writesHdf5(files.format)) {
    outputs.push_back({"hdf5:", files.hdf5_path});
    outputs.push_back({"HDF5 part", files.hdf5_path + ".part"});
  }
  requireDistinctOutputs(outputs);
  return files;
}

// An earlier file under the HDF5 name is held (refused as any output is) and replaced only once
// the new one is whole; where there is none, none is made: a run that ends early, or is
// killed, leaves nothing under that name.
bool hdf5NameTaken(const std::string& path) {
  std::error_code unknown;
  return std::filesystem::symlink_status(path, unknown).type() != std::filesystem::file_type::not_found;
}

}  // namespace

RunOutputs::RunOutputs(const OutputFiles& files, const RunOutputSettings& settings)
    : files_(distinctOutputs(files)),
      settings_(settings),
      csv_(writesCsv(files_.format) ? std::make_unique<HeldFile>(files_.csv_path, "Cannot prepare CSV output file: ")
                                    : nullptr),
      spool_(files_),
      svg_(files_.svg_path, "Cannot open SVG for writing: "),
      live_(files_),
      record_(recordPathFor(files_)),
      history_(settings.svg_history_packets) {
  if (!writesHdf5(files_.format)) return;
  if (hdf5NameTaken(files_.hdf5_path)) hdf5_old_.emplace(files_.hdf5_path, "Cannot prepare HDF5 output file: ");
  hdf5_part_.emplace(partPathFor(files_.hdf5_path), "Cannot prepare HDF5 output file: ");
  // Its text counts only once it has taken the final name.
  hdf5_part_->discardUnlessCommitted();
}

LiveSnapshotSettings RunOutputs::liveSettings() const {
  return {frame_rate_, settings_.live_update_period_ms, settings_.variant};
}

void RunOutputs::start(double frame_rate, double adc_rate) {
  frame_rate_ = frame_rate;
  adc_rate_ = adc_rate;
  initLiveFiles(live_, settings_.variant);
  initSpool(spool_, static_cast<int32_t>(settings_.channel_count), settings_.di1_trace,
            PacketTableHeader{adc_rate, settings_.di1_zeroing});
}

Packet RunOutputs::takePacket(Packet&& packet, const PacketFacts& facts) {
  in_packet_write_ = true;
  appendSpoolRecord(spool_, packet,
                    {packet.index, static_cast<uint64_t>(facts.close_code), facts.zeroed_samples, facts.first_adc_sample});
  ++packets_;
  frames_ += frameCount(packet);
  Packet spare = history_.push(std::move(packet));
  newest_ = facts;
  const uint32_t period = settings_.live_update_period_ms;
  if (period == 0 || !snapshot_written_ || facts.emitted_ms - last_snapshot_ms_ >= period) {
    writeLiveSnapshot(live_, liveSettings(), history_.newest(), facts);
    snapshot_written_ = true;
    last_snapshot_ms_ = facts.emitted_ms;
  }
  in_packet_write_ = false;
  return spare;
}

// The newest packet once more, whether or not the throttle held its snapshot back; a history
// already handed over has nothing to show.
void RunOutputs::endLiveFiles(const char* error) {
  if (newest_.packets_seen == 0) {
    writeRunEndBeforeAnyPacket(live_, error);
  } else if (history_.size() != 0) {
    writeRunEndSnapshot(live_, liveSettings(), history_.newest(), newest_, error);
  }
}

// The live files first, so that the page shows where and how the run ended while the rest is
// written; the spool and its table go only once every final file that replaces them is on
// stable storage.
std::vector<Packet> RunOutputs::finish(const char* run_error, RunOutcome outcome) {
  endLiveFiles(run_error);
  // The packets go over to the SVG list whole; nothing needs the history afterwards.
  std::vector<Packet> retained = history_.takeAll();
  spool_.endSyncing();
  writeFinalFiles(run_error != nullptr ? RunOutcome::failed : outcome, run_error);
  spool_.removeConverted();
  writeFinalSvg(svg_, files_.svg_path, retained, frame_rate_, settings_.range_volts, settings_.variant);
  return retained;
}

// The CSV and the HDF5 file from one read of the spool. An HDF5 file cut short goes with its
// ".part"; an earlier file under its name stays as it was.
void RunOutputs::writeFinalFiles(RunOutcome outcome, const char* run_error) {
  const std::string spool = SpoolFile::pathFor(files_);
  std::optional<FinalHdf5> hdf5;
  try {
    if (hdf5_part_)
      hdf5.emplace(*hdf5_part_, files_.hdf5_path, record_.captureEnded(outcome, run_error));
    printSpoolEndWarning(std::cerr, writeFinalOutputs(spool, csv_.get(), files_.csv_path,
                                                      hdf5 ? &*hdf5 : nullptr, frame_rate_, SpoolSource::this_run,
                                                      finalPassWorkers(spool)));
    if (hdf5) {
      hdf5->finish(hdf5_old_ ? &*hdf5_old_ : nullptr);
      printPacketTableWarning(std::cerr, hdf5->packetsWithoutRow(), hdf5->tablePath());
    }
  } catch (...) {
    if (hdf5_part_ && !hdf5_part_->kept()) hdf5_part_->remove();
    throw;
  }
}

void RunOutputs::endWithError(const char* error) {
  try {
    endLiveFiles(error);
  } catch (const std::runtime_error&) {
  }
}

void RunOutputs::endWaitingPage(const char* error) {
  if (!live_.awaitRunEnd()) return;
  try {
    writeRunEndBeforeAnyPacket(live_, error);
  } catch (const std::exception&) {
  }
}

void RunOutputs::startRecord(RunRecord record) {
  record.count_key = "packets";
  record_.start(std::move(record));
}

void RunOutputs::endRecord(RunOutcome outcome, const char* error) {
  record_.end(outcome, error, packets_, frames_, keptFiles());
}

// In the order they are held; the spool only while it is kept for corvane-recover.
std::vector<RecordedFile> RunOutputs::keptFiles() const {
  std::vector<RecordedFile> files;
  if (csv_ && csv_->kept()) files.push_back({files_.csv_path, csv_->size()});
  if (spool_.holdsRecords()) {
    files.push_back({spool_.path(), spool_.size()});
    files.push_back({spool_.tablePath(), spool_.tableSize()});
  }
  if (hdf5_part_ && hdf5_part_->kept()) files.push_back({files_.hdf5_path, hdf5_part_->size()});
  if (svg_.kept()) files.push_back({files_.svg_path, svg_.size()});
  live_.listKept(files);
  return files;
}

// A command to paste into the shell as it is: the paths quoted where that shell needs it, the
// frame rate, which corvane-recover reads from the run's record where there is one, in the
// shortest form that reads back as the same number.
std::string RunOutputs::recoveryHint() const {
  const std::string& spool = spool_.path();
  std::string command = "Completed packets are kept in " + spool + "; convert them with: corvane-recover spool:" +
                        platform::shellWord(spool) +
                        (record_.written() ? "" : " frame_rate:" + shortestNumber(frame_rate_));
  if (writesCsv(files_.format)) command += " csv:" + platform::shellWord(files_.csv_path);
  if (writesHdf5(files_.format))
    command += std::string(" format:") + outputFormatName(files_.format) + " hdf5:" + platform::shellWord(files_.hdf5_path);
  return command;
}
