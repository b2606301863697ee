#include "shared/run_record.h"

#include "shared/json_string.h"
#include "shared/program_version.h"
#include "shared/shortest_number.h"

const char* runOutcomeText(RunOutcome outcome) {
  switch (outcome) {
    case RunOutcome::running:
      return "running";
    case RunOutcome::completed:
      return "completed";
    case RunOutcome::stopped_by_user:
      return "stopped by user";
    case RunOutcome::failed:
      return "failed";
  }
  return "running";
}

namespace {

class JsonObject {
 public:
  void key(std::string_view name) {
    text_ += first_ ? "{\n  " : ",\n  ";
    first_ = false;
    appendJsonString(text_, name);
    text_ += ": ";
  }
  void string(std::string_view value) { appendJsonString(text_, value); }
  void optionalString(const std::optional<std::string>& value) {
    if (value)
      string(*value);
    else
      text_ += "null";
  }
  void number(double value) { text_ += shortestNumber(value); }
  void number(std::uint64_t value) { text_ += std::to_string(value); }
  void strings(const std::vector<std::string>& values) {
    list(values.size(), [&](std::size_t i) { string(values[i]); });
  }
  void files(const std::vector<RecordedFile>& values) {
    list(values.size(), [&](std::size_t i) {
      text_ += "{\"path\": ";
      string(values[i].path);
      text_ += ", \"sizeBytes\": ";
      number(values[i].size_bytes);
      text_ += '}';
    });
  }
  std::string end() { return std::move(text_) + "\n}\n"; }

 private:
  template <typename Item>
  void list(std::size_t count, Item item) {
    if (count == 0) {
      text_ += "[]";
      return;
    }
    text_ += '[';
    for (std::size_t i = 0; i < count; ++i) {
      text_ += i == 0 ? "\n    " : ",\n    ";
      item(i);
    }
    text_ += "\n  ]";
  }

  std::string text_;
  bool first_ = true;
};

}  // namespace

std::string runRecordJson(const RunRecord& record) {
  JsonObject json;
  json.key("tool");
  json.string(record.tool);
  json.key("version");
  json.string(projectVersion());
  json.key("commandLine");
  json.strings(record.command_line);
  json.key("startTimeUtc");
  json.string(record.start_time_utc);
  json.key("endTimeUtc");
  json.optionalString(record.end_time_utc);
  json.key("outcome");
  json.string(runOutcomeText(record.outcome));
  json.key("error");
  json.optionalString(record.error);
  json.key("frameRateHz");
  json.number(record.frame_rate_hz);
  json.key("adcRateHz");
  json.number(record.adc_rate_hz);
  json.key("channelCount");
  json.number(std::uint64_t{record.channel_count});
  json.key("settings");
  json.strings(record.settings);
  json.key("device");
  json.strings(record.device);
  json.key(record.count_key);
  json.number(record.count);
  json.key("framesPerChannel");
  json.number(record.frames_per_channel);
  json.key("files");
  json.files(record.files);
  return json.end();
}
