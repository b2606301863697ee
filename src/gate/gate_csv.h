#pragma once

#include <span>
#include <string>

#include "platform/output_file.h"
#include "shared/chunked_writer.h"

// Every frame of every window added, one line each, written from the start of `file`, whatever
// it held, in pieces of one size as the lines fill them. The file is emptied only when the
// first window comes (or at finish, for the header alone), so that it keeps its earlier text
// until there is a window to put in its place. path names it in the errors "Cannot open CSV
// for writing: " (file not open) and "Cannot write CSV: " + path.
class GateCsvWriter {
 public:
  GateCsvWriter(platform::OutputFile& file, std::string path, double frame_rate);
  GateCsvWriter(const GateCsvWriter&) = delete;
  GateCsvWriter& operator=(const GateCsvWriter&) = delete;

  // The next window's lines; both channels of one length.
  void add(std::span<const double> ch1, std::span<const double> ch2);
  // Writes the lines that wait for a whole piece.
  void finish();
  // Whether the file was emptied for this text, which then is all it holds.
  bool begun() const { return begun_; }
  // Whether writing failed, after which the file takes nothing more.
  bool failed() const { return failed_; }

 private:
  void begin();
  [[noreturn]] void fail(const char* error);

  platform::OutputFile& file_;
  std::string path_;
  double frame_rate_;
  std::size_t window_ = 0;
  bool begun_ = false;
  bool failed_ = false;
  ChunkedWriter text_;
};
