#include "gate/gate_csv_hold.h"

#include <filesystem>
#include <stdexcept>

GateCsvHold::GateCsvHold(const std::string& path, double frame_rate)
    : path_(path), file_(path, platform::OutputFile::Mode::exclusive), writer_(file_, path, frame_rate) {
  if (file_.inUse()) throw std::runtime_error("Output file is in use by another capture: " + path);
  if (!file_.isOpen()) throw std::runtime_error("Cannot open CSV for writing: " + path);
}

// Removed while still held, so that no second run can take the file between the close and
// the removal and then lose what it writes; the writing thread has ended by then.
GateCsvHold::~GateCsvHold() {
  writer_.stop();
  if (!file_.created() || writer_.begun()) return;
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
}
