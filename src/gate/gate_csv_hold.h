#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "gate/gate_csv.h"
#include "platform/output_file.h"

// The run's CSV, held for this run alone from its start to its end, so that a second run over
// the same files finds it taken and touches nothing. Since Windows lets no other writer in
// while it is held, the windows go out through the held file itself, each as it closes.
class GateCsvHold {
 public:
  // Opens or creates the file without changing it; throws "Cannot open CSV for writing: " + path
  // and the reason, or a refusal (see requireOpen), such as another run's hold.
  // The writing thread ends before the file goes; a file that this run created and never wrote
  // then goes with it (see OutputFile), and an earlier run's CSV stays as it was.
  GateCsvHold(const std::string& path, double frame_rate);
  GateCsvHold(const GateCsvHold&) = delete;
  GateCsvHold& operator=(const GateCsvHold&) = delete;

  // GateCsvWriter's, on the held file.
  void addWindow(std::span<const double> ch1, std::span<const double> ch2) { writer_.add(ch1, ch2); }
  void handOnDue(std::uint64_t now_ms) { writer_.handOnDue(now_ms); }
  void flushAndSync() { writer_.flushAndSync(); }
  void waitForQueuedWrites() { writer_.waitForQueuedWrites(); }
  bool failed() const { return writer_.failed(); }
  // What the run's record reads of it: whether it holds this run's lines, and its size.
  const platform::OutputFile& file() const { return file_; }

 private:
  std::string path_;
  platform::OutputFile file_;
  GateCsvWriter writer_;
};
