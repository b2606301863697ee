#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "gate/gate_hdf5.h"
#include "gate/gate_tool_config.h"
#include "platform/output_file.h"
#include "shared/held_file.h"
#include "shared/run_record.h"

// The run's HDF5 file, held for this run alone from its start to its end under its own name
// and under that name with ".part", where it is written as the windows close. Only once it is
// whole and on the disk does it take its own name, so that a file under that name is always
// whole; a run that ends otherwise removes the ".part" and leaves an earlier file as it was.
class GateHdf5Hold {
 public:
  // Holds config.hdf5 and its ".part" without changing either; throws "Cannot open HDF5 file for
  // writing: " + the path and the reason, or a refusal (see requireOpen), such as another run's
  // hold.
  explicit GateHdf5Hold(const GateToolConfig& config);
  GateHdf5Hold(const GateHdf5Hold&) = delete;
  GateHdf5Hold& operator=(const GateHdf5Hold&) = delete;

  // GateHdf5Writer's, on the ".part".
  void addWindow(std::span<const double> ch1, std::span<const double> ch2, std::uint64_t start_frame) {
    writer_.add(ch1, ch2, start_frame);
  }
  void waitForQueuedWrites() { writer_.waitForQueuedWrites(); }
  bool failed() const { return writer_.failed(); }
  // Ends the file with the run's facts (see GateHdf5Writer::end), sends it to the disk and gives
  // it its name; throws "Cannot write HDF5 file: " + path and the reason.
  void finish(const RunRecord& record, const std::string& end_time_utc, RunOutcome outcome, const char* error);
  // What the run's record reads of it: whether it holds this run's file, and its size.
  const platform::OutputFile& file() const { return part_; }

 private:
  std::string path_;
  HeldFile final_;
  platform::OutputFile part_;
  GateHdf5Writer writer_;
};
