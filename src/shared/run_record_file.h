#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "shared/held_file.h"
#include "shared/replace_extension.h"
#include "shared/run_record.h"

// The run's record beside its CSV, held for this run alone from before the module is opened to
// the end of the run, as every output is. It is written twice, each time whole: once the streams
// have started ("running") and at the run's end. Each text goes into a file of its own beside
// the record, held before it is written, which once on stable storage takes the record's name:
// a reader finds one whole record or the other, never a part, and a run killed in between leaves
// "running". A run that ends before its streams start leaves an earlier record as it was.
class RunRecordFile {
 public:
  // The CSV path with its extension replaced by ".run.json".
  static std::string pathFor(const std::string& csv_path) { return replaceExtension(csv_path, ".run.json"); }

  // Holds the record without changing it; throws "Cannot open run record for writing: " + path
  // and the reason, or a refusal (see requireOpen).
  explicit RunRecordFile(const std::string& path);
  RunRecordFile(const RunRecordFile&) = delete;
  RunRecordFile& operator=(const RunRecordFile&) = delete;

  const std::string& path() const { return path_; }
  // Whether this run's record is on disk, with the run's rates.
  bool written() const { return written_; }
  // The record as last written: what the run's other outputs tell of it too.
  const RunRecord& record() const { return record_; }

  // The record of a run whose streams have just started: the time now, "running", no files yet.
  void start(RunRecord record);
  // The capture's end, before the final files are written: the time now, the outcome and the
  // error line, kept for end() and not written; the record as it then stands, for the files
  // that tell these facts themselves.
  const RunRecord& captureEnded(RunOutcome outcome, const char* error);
  // The run's end over the record of its start: the time now (or the capture's end's), the outcome, the error line of a
  // failed run, what it counted and the files it left. Written once, and only after the start.
  void end(RunOutcome outcome, const char* error, std::uint64_t count, std::uint64_t frames_per_channel,
           std::vector<RecordedFile> files);

 private:
  // Throws "Cannot write run record: " + path and the reason.
  void write();

  std::string path_;
  std::unique_ptr<HeldFile> file_;  // the file that has the record's name
  RunRecord record_;
  bool written_ = false;
  bool ended_ = false;
};
