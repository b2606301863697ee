/*
 * Keeps up to three output files open for a run and replaces their whole text on demand. Page and
 * snapshot writes go through one private rewrite, which turns a failure into a single warning
 * shared by the files. The record and sync steps skip the script when the JSON file doubles as it.
 */
#include "packet_output/live_files.h"

#include <iostream>

#include "packet_output/live_snapshot.h"
#include "shared/file_error.h"

LiveFiles::LiveFiles(const OutputFiles& files)
    : page_path_(files.live_html_path),
      json_path_(files.live_json_path),
      script_path_(dataScriptPath(files)),
      page_(page_path_, "Cannot open live HTML for writing: "),
      json_(json_path_, "Cannot open file for writing: ") {
  if (script_path_ != json_path_) script_.emplace(script_path_, "Cannot open file for writing: ");
}

void LiveFiles::rewrite(platform::OutputFile& file, const std::string& path, const std::string& text) {
  // A file is still rewritten after a warning; warned_ silences only later messages, so a passing
  // failure heals at the next snapshot.
  if (file.rewrite(text.data(), text.size()) || warned_) return;
  warned_ = true;
  const char* what = &file == &page_ ? "Cannot write live HTML: " : "Cannot write file: ";
  std::cerr << "Warning: " << fileError(what, path, file.reason()).what() << '\n' << std::flush;
}

void LiveFiles::writePage(const std::string& text) { rewrite(page_, page_path_, text); }

void LiveFiles::writeSnapshot(const std::string& json_text) {
  const std::string script = dataScriptText(json_text);
  if (!script_) {
    // The one shared file gets the wrapped text, since a page loads it as a script.
    rewrite(json_, json_path_, script);
    return;
  }
  rewrite(json_, json_path_, json_text);
  rewrite(*script_, script_path_, script);
}

void LiveFiles::listKept(std::vector<RecordedFile>& files) const {
  if (page_.kept()) files.push_back({page_path_, page_.size()});
  if (json_.kept()) files.push_back({json_path_, json_.size()});
  if (script_ && script_->kept()) files.push_back({script_path_, script_->size()});
}

void LiveFiles::sync() {
  page_.sync();
  json_.sync();
  if (script_) script_->sync();
}
