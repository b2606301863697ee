#include "packet_output/run_outputs.h"

#include <stdexcept>
#include <utility>

#include "packet_output/final_csv.h"
#include "packet_output/final_svg.h"
#include "platform/shell_word.h"
#include "shared/distinct_outputs.h"
#include "shared/shortest_number.h"

namespace {

// Every file the run writes; two that lead to one file would destroy each other's text.
const OutputFiles& distinctOutputs(const OutputFiles& files) {
  std::vector<NamedOutput> outputs = {{"csv:", files.csv_path},
                                      {"svg:", files.svg_path},
                                      {"live_html:", files.live_html_path},
                                      {"live_json:", files.live_json_path}};
  const std::string script = dataScriptPath(files);
  if (script != files.live_json_path) outputs.push_back({"data script", script});
  outputs.push_back({"spool", SpoolFile::pathFor(files)});
  outputs.push_back({"run record", RunRecordFile::pathFor(files.csv_path)});
  requireDistinctOutputs(outputs);
  return files;
}

}  // namespace

RunOutputs::RunOutputs(const OutputFiles& files, const RunOutputSettings& settings)
    : files_(distinctOutputs(files)),
      settings_(settings),
      csv_(files_.csv_path, "Cannot prepare CSV output file: "),
      spool_(files_),
      svg_(files_.svg_path, "Cannot open SVG for writing: "),
      live_(files_),
      record_(RunRecordFile::pathFor(files_.csv_path)),
      history_(settings.svg_history_packets) {}

LiveSnapshotSettings RunOutputs::liveSettings() const {
  return {frame_rate_, settings_.live_update_period_ms, settings_.variant};
}

void RunOutputs::start(double frame_rate) {
  frame_rate_ = frame_rate;
  initLiveFiles(live_, settings_.variant);
  initSpool(spool_, static_cast<int32_t>(settings_.channel_count), settings_.di1_trace);
}

Packet RunOutputs::takePacket(Packet&& packet, const PacketFacts& facts) {
  in_packet_write_ = true;
  appendSpoolRecord(spool_, packet);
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
// written; the spool goes only once the CSV that replaces it is on stable storage.
std::vector<Packet> RunOutputs::finish(const char* run_error) {
  endLiveFiles(run_error);
  // The packets go over to the SVG list whole; nothing needs the history afterwards.
  std::vector<Packet> retained = history_.takeAll();
  writeFinalCsv(files_, csv_, frame_rate_);
  spool_.removeConverted();
  writeFinalSvg(svg_, files_.svg_path, retained, frame_rate_, settings_.range_volts, settings_.variant);
  return retained;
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
  if (csv_.kept()) files.push_back({files_.csv_path, csv_.size()});
  if (spool_.holdsRecords()) files.push_back({spool_.path(), spool_.size()});
  if (svg_.kept()) files.push_back({files_.svg_path, svg_.size()});
  live_.listKept(files);
  return files;
}

// A command to paste into the shell as it is: the paths quoted where that shell needs it, the
// frame rate, which corvane-recover reads from the run's record where there is one, in the
// shortest form that reads back as the same number.
std::string RunOutputs::recoveryHint() const {
  const std::string& spool = spool_.path();
  return "Completed packets are kept in " + spool + "; convert them with: corvane-recover spool:" +
         platform::shellWord(spool) + (record_.written() ? "" : " frame_rate:" + shortestNumber(frame_rate_)) +
         " csv:" + platform::shellWord(files_.csv_path);
}
