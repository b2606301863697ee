/*
 * Holds the final name and writes to a ".part" beside it, which replaces the final file only when
 * finish() succeeds.
 */
#include "gate/gate_hdf5_hold.h"

#include "gate/gate_capture_settings.h"
#include "platform/file_identity.h"
#include "shared/file_error.h"

namespace {

constexpr const char* kOpenFailure = "Cannot open HDF5 file for writing: ";

GateHdf5Rates ratesOf(const GateToolConfig& config) {
  return {config.clock_hz, config.gate_hz, config.windows, adcRangeVolts(config.range),
          expectedFramesPerWindow(config)};
}

}  // namespace

GateHdf5Hold::GateHdf5Hold(const GateToolConfig& config)
    : path_(config.hdf5),
      final_(path_, kOpenFailure),
      part_(platform::fileNamedBy(path_) + ".part", platform::OutputFile::Mode::exclusive),
      writer_(part_, path_, ratesOf(config)) {
  // The writer already refers to part_ but touches it only at the first window, so a failed open
  // is still reported in time.
  requireOpen(part_, platform::fileNamedBy(path_) + ".part", kOpenFailure);
  part_.discardUnlessCommitted();
}

void GateHdf5Hold::finish(const RunRecord& record, const std::string& end_time_utc, RunOutcome outcome,
                          const char* error) {
  writer_.end(record, end_time_utc, outcome, error);
  // Synced before renaming, so the final name never points at data not yet on the disk.
  if (!part_.sync() || !part_.takeNameOf(final_)) throw fileError("Cannot write HDF5 file: ", path_, part_.reason());
  part_.commit();
}
