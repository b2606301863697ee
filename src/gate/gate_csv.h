#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/output_file.h"
#include "shared/background_sync.h"
#include "shared/background_writer.h"
#include "shared/chunked_writer.h"

// Every frame of every window added, one line each, written from the start of `file`, whatever
// it held, in chunks of one size as the lines fill them. The file is emptied only when the
// first window comes (or at flushAndSync, for the header alone), so that it keeps its earlier
// text until there is a window to put in its place. path names it in the errors "Cannot open
// CSV for writing: " (file not open) and "Cannot write CSV: " + path.
//
// The emptying and the writes happen on a thread of their own, so that a file call that
// stalls does not hold up the caller, which only copies each chunk into a pool of buffers
// (see gate_csv.cpp for its size). A write that failed there is told by the next add or by
// flushAndSync.
//
// The lines that wait for a whole chunk are handed on by handOnDue a few times a second, and
// what the thread wrote goes to the disk on a thread of its own a few times a second (see
// BackgroundSync), so that a power cut loses at most the last second of windows and a slow sync
// never fills the pool. A failed sync is told as a failed write.
class GateCsvWriter {
 public:
  GateCsvWriter(platform::OutputFile& file, std::string path, double frame_rate);
  GateCsvWriter(const GateCsvWriter&) = delete;
  GateCsvWriter& operator=(const GateCsvWriter&) = delete;

  // The next window's lines; both channels of one length.
  void add(std::span<const double> ch1, std::span<const double> ch2);
  // Hands on the lines that wait for a whole chunk when the last such hand-over was a quarter of
  // a second or more before now_ms (the monotonic clock's): for the receive loop to call often.
  void handOnDue(std::uint64_t now_ms);
  void flushAndSync();
  // The lines that wait for a whole chunk are not written.
  void waitForQueuedWrites();
  // The chunks handed on are written first, none once a write failed; the file is then the
  // caller's alone, and nothing more may be added.
  void endWritingThread() noexcept {
    background_writer_.stop();
    syncer_.stop();
  }
  // Whether writing failed, as told by add, flushAndSync or waitForQueuedWrites; the file then
  // takes nothing more.
  bool failed() const { return failed_; }

 private:
  void begin();
  void writeBuffer(const char* data, std::size_t size);

  platform::OutputFile& file_;
  std::string path_;
  double frame_rate_;
  std::size_t window_ = 0;
  std::uint64_t handed_on_ms_ = 0;
  bool begun_ = false;
  bool failed_ = false;
  BackgroundSync syncer_;  // before background_writer_, whose thread marks it dirty
  BackgroundWriter background_writer_;  // before text_, which hands its chunks on to it
  ChunkedWriter text_;
};
