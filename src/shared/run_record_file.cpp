#include "shared/run_record_file.h"

#include <chrono>
#include <utility>

#include "platform/file_identity.h"
#include "shared/file_error.h"
#include "shared/utc_timestamp.h"

namespace {

constexpr const char* kWriteFailure = "Cannot write run record: ";

std::string utcNow() { return utcTimestamp(std::chrono::system_clock::now()); }

}  // namespace

RunRecordFile::RunRecordFile(const std::string& path)
    : path_(path), file_(std::make_unique<HeldFile>(path, "Cannot open run record for writing: ")) {}

void RunRecordFile::start(RunRecord record) {
  record_ = std::move(record);
  record_.start_time_utc = utcNow();
  record_.end_time_utc.reset();
  record_.outcome = RunOutcome::running;
  record_.error.reset();
  record_.files.clear();
  write();
  written_ = true;
}

const RunRecord& RunRecordFile::captureEnded(RunOutcome outcome, const char* error) {
  record_.end_time_utc = utcNow();
  record_.outcome = outcome;
  if (error != nullptr) record_.error = error;
  return record_;
}

void RunRecordFile::end(RunOutcome outcome, const char* error, std::uint64_t count, std::uint64_t frames_per_channel,
                        std::vector<RecordedFile> files) {
  if (!written_ || ended_) return;
  ended_ = true;
  if (!record_.end_time_utc) record_.end_time_utc = utcNow();
  record_.outcome = outcome;
  if (error != nullptr) record_.error = error;
  record_.count = count;
  record_.frames_per_channel = frames_per_channel;
  record_.files = std::move(files);
  write();
}

// The new text is held under its own name before it is written, and takes the record's name
// only once it is on stable storage; one cut short by a failure goes.
void RunRecordFile::write() {
  auto part = std::make_unique<HeldFile>(platform::fileNamedBy(path_) + ".part", kWriteFailure);
  part->discardUnlessCommitted();
  const std::string text = runRecordJson(record_);
  if (!part->rewrite(text.data(), text.size()) || !part->sync() || !part->takeNameOf(*file_))
    throw fileError(kWriteFailure, path_, part->reason());
  part->commit();
  file_ = std::move(part);
}
