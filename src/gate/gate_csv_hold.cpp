#include "gate/gate_csv_hold.h"

#include <filesystem>
#include <stdexcept>

#include "gate/gate_csv.h"

GateCsvHold::GateCsvHold(const std::string& path) : path_(path), file_(path, platform::OutputFile::Mode::exclusive) {
  if (file_.inUse()) throw std::runtime_error("Output file is in use by another capture: " + path);
  if (!file_.isOpen()) throw std::runtime_error("Cannot open CSV for writing: " + path);
}

// Removed while still held, so that no second run can take the file between the close and
// the removal and then lose what it writes.
GateCsvHold::~GateCsvHold() {
  if (!file_.created() || written_) return;
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
}

void GateCsvHold::write(const std::vector<GateWindow>& windows, double frame_rate) {
  // Once the writer has begun, the earlier text is gone; what it leaves is this run's.
  written_ = true;
  writeGateCsv(file_, path_, windows, frame_rate);
}
