#include "gate/gate_csv_hold.h"

#include <stdexcept>

#include "shared/file_error.h"

GateCsvHold::GateCsvHold(const std::string& path, double frame_rate)
    : path_(path), file_(path, platform::OutputFile::Mode::exclusive), writer_(file_, path, frame_rate) {
  requireOpen(file_, path, "Cannot open CSV for writing: ");
}

// Removed while still held, so that no second run can take the file between the close and
// the removal and then lose what it writes; the writing thread has ended by then.
GateCsvHold::~GateCsvHold() {
  writer_.stop();
  if (file_.created() && !writer_.begun()) file_.remove();
}
