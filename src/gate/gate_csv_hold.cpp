/*
 * Opens the CSV in exclusive mode and ties a writer to it.
 */
#include "gate/gate_csv_hold.h"

#include <stdexcept>

#include "shared/file_error.h"

GateCsvHold::GateCsvHold(const std::string& path, double frame_rate)
    : path_(path), file_(path, platform::OutputFile::Mode::exclusive), writer_(file_, path, frame_rate) {
  // A throw here destroys writer_ before the file_ it refers to.
  requireOpen(file_, path, "Cannot open CSV for writing: ");
}
