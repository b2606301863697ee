#pragma once

#include <optional>
#include <string>
#include <vector>

#include "record/output_files.h"
#include "shared/held_file.h"
#include "shared/run_record.h"

// The live page, its JSON snapshot and the data script beside it (one file when the JSON path
// ends in .js), held for this run alone from before the module is opened to the end of the run,
// and rewritten whole through those holds; readers such as a browser still read them.
//
// They only show the run as it goes: a write that fails prints one "Warning: " line with the
// file's error and reason, the first time only, and the run goes on.
class LiveFiles {
 public:
  // Opens all three without changing them; throws "Cannot open live HTML for writing: " or
  // "Cannot open file for writing: " + path (or a refusal, see requireOpen).
  explicit LiveFiles(const OutputFiles& files);
  LiveFiles(const LiveFiles&) = delete;
  LiveFiles& operator=(const LiveFiles&) = delete;

  const std::string& scriptPath() const { return script_path_; }
  void writePage(const std::string& text);
  // The JSON text into the JSON file and, wrapped, into the data script.
  void writeSnapshot(const std::string& json_text);
  // Sends the last snapshot to stable storage, for the run's last word.
  void sync();
  // Adds each of the three that holds this run's text, with its size, for the run's record.
  void listKept(std::vector<RecordedFile>& files) const;
  // Whether the files show a run under way that no snapshot has yet ended, so that a failure
  // that reaches no other writer of the run's end can still tell the page.
  bool awaitRunEnd() const { return started_ && !ended_; }
  void markRunStarted() { started_ = true; }
  void markRunEnded() { ended_ = true; }

 private:
  void rewrite(platform::OutputFile& file, const std::string& path, const std::string& text);

  std::string page_path_;
  std::string json_path_;
  std::string script_path_;
  HeldFile page_;
  HeldFile json_;
  std::optional<HeldFile> script_;  // none when the JSON is its own script
  bool warned_ = false;
  bool started_ = false;
  bool ended_ = false;
};
