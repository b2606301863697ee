#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// How a run ended, as its record says it: "running" until it has ended.
enum class RunOutcome { running, completed, stopped_by_user, failed };
// The outcome's words: "running", "completed", "stopped by user", "failed".
const char* runOutcomeText(RunOutcome outcome);

// An output file that holds the run's text, with its size when the record was written.
struct RecordedFile {
  std::string path;
  std::uint64_t size_bytes = 0;
};

// What the record beside a run's CSV tells of the run: what was run, when, on which module,
// with which settings, how it ended and what it left. Its JSON keys come in the order of these
// fields, the version after the tool.
struct RunRecord {
  std::string tool;                         // "corvane", "tessira-basic", ...
  std::vector<std::string> command_line;    // the program name as invoked, then every argument
  std::string start_time_utc;               // see utcTimestamp
  std::optional<std::string> end_time_utc;  // none while the run goes
  RunOutcome outcome = RunOutcome::running;
  std::optional<std::string> error;         // the line printed after "Error: "
  double frame_rate_hz = 0;                 // per channel
  double adc_rate_hz = 0;
  std::uint32_t channel_count = 0;
  double adc_range_v = 0;                   // the ADC's range, +/- this; 0 where the tool has none
  std::vector<std::string> settings;        // the "Capture settings:" block as printed, line by line
  std::vector<std::string> device;          // the identity lines as printed
  std::string_view count_key = "packets";   // "packets" completed, or "windows" stored
  std::uint64_t count = 0;
  std::uint64_t frames_per_channel = 0;     // of every packet or window counted
  std::vector<RecordedFile> files;
};

// One JSON object, one key a line; rates in their shortest round-trip form; adcRangeV only
// where the tool has a range.
std::string runRecordJson(const RunRecord& record);
