#pragma once

#include <string>
#include <vector>

#include "gate/gate_window.h"
#include "platform/output_file.h"

// The run's CSV, held for this run alone from its start to its end, so that a second run over
// the same files finds it taken and touches nothing. Since Windows lets no other writer in
// while it is held, the windows go out through the held file itself.
class GateCsvHold {
 public:
  // Opens or creates the file without changing it; throws "Output file is in use by another
  // capture: " + path when another run holds it, else "Cannot open CSV for writing: " + path.
  explicit GateCsvHold(const std::string& path);
  // A file that this run created and never wrote is removed: a failed first run leaves no
  // empty CSV behind, and an earlier run's CSV stays as it was.
  ~GateCsvHold();
  GateCsvHold(const GateCsvHold&) = delete;
  GateCsvHold& operator=(const GateCsvHold&) = delete;

  // Replaces the file's text with the windows (writeGateCsv).
  void write(const std::vector<GateWindow>& windows, double frame_rate);

 private:
  std::string path_;
  platform::OutputFile file_;
  bool written_ = false;
};
