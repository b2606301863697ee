#include "recover/spool_recovery.h"

#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <vector>

#include "packet_output/final_csv.h"
#include "packet_output/final_hdf5.h"
#include "packet_output/spool_end_warning.h"
#include "platform/file_identity.h"
#include "platform/output_file.h"
#include "recover/recorded_run.h"
#include "shared/distinct_outputs.h"
#include "shared/file_error.h"
#include "shared/held_file.h"

namespace {

// A spool that a run still writes is not read: the run would delete it once it had converted
// it itself, and the CSV made here would hold a part of it. The hold lasts the whole conversion.
void requireHeld(const platform::InputHold& spool, const std::string& path) {
  switch (spool.refusal()) {
    case platform::OutputFile::Refusal::none:
      return;
    case platform::OutputFile::Refusal::in_use:
      throw std::runtime_error("Spool is in use by a running capture: " + path);
    case platform::OutputFile::Refusal::not_regular:
      throw std::runtime_error("Not a regular file: " + path);
    default:
      throw fileError("Cannot open CSV spool for reading: ", path, spool.reason());
  }
}

// A final file beside a left-behind spool may be one that another conversion or the user made:
// it is held for this process alone and must be empty.
std::unique_ptr<HeldFile> heldEmpty(const std::string& path, const char* open_failure, const char* label) {
  auto file = std::make_unique<HeldFile>(path, open_failure);
  if (file->size() != 0) throw std::runtime_error(std::string(label) + " exists and is not empty: " + path);
  return file;
}

// The HDF5 file's root from the run's record; without one, the frame rate given and nothing else.
RunRecord runFacts(const RecoverConfig& config) {
  RunRecord record = readRecordedRun(config.record).value_or(RunRecord{});
  record.frame_rate_hz = config.frame_rate;
  return record;
}

}  // namespace

int runSpoolRecovery(const RecoverConfig& config) {
  const bool csv_out = writesCsv(config.format);
  const bool hdf5_out = writesHdf5(config.format);
  const std::string part_path = hdf5_out ? platform::fileNamedBy(config.hdf5) + ".part" : "";
  std::vector<NamedOutput> files = {{"spool:", config.spool}};
  if (csv_out) files.push_back({"csv:", config.csv});
  if (hdf5_out) {
    files.push_back({"hdf5:", config.hdf5});
    files.push_back({"HDF5 part", config.hdf5 + ".part"});
  }
  requireDistinctOutputs(files);
  const platform::InputHold spool(config.spool);
  requireHeld(spool, config.spool);
  const std::unique_ptr<HeldFile> csv =
      csv_out ? heldEmpty(config.csv, "Cannot open CSV for final writing: ", "CSV") : nullptr;
  std::unique_ptr<HeldFile> part;
  std::unique_ptr<HeldFile> old;
  std::optional<FinalHdf5> hdf5;
  if (hdf5_out) {
    // What a killed run left under the ".part" name is no result: it is written over.
    part = std::make_unique<HeldFile>(part_path, "Cannot open HDF5 file for final writing: ");
    part->discardUnlessCommitted();
    std::error_code unknown;
    if (std::filesystem::symlink_status(config.hdf5, unknown).type() != std::filesystem::file_type::not_found)
      old = heldEmpty(config.hdf5, "Cannot open HDF5 file for final writing: ", "HDF5 file");
  }
  FinalCsvResult result;
  try {
    if (hdf5_out) hdf5.emplace(*part, config.hdf5, runFacts(config));
    result = writeFinalOutputs(config.spool, csv.get(), config.csv, hdf5 ? &*hdf5 : nullptr, config.frame_rate,
                               SpoolSource::left_behind, finalPassWorkers(config.spool));
    if (hdf5) hdf5->finish(old.get());
  } catch (...) {
    if (part && !part->kept()) part->remove();
    throw;
  }
  printSpoolEndWarning(std::cerr, result);
  if (hdf5) printPacketTableWarning(std::cerr, hdf5->packetsWithoutRow(), hdf5->tablePath());
  std::cout << "Recovered " << result.packets << " packet(s), " << result.frames_per_channel
            << " frames per channel\n"
            << std::flush;
  if (csv_out) std::cout << "CSV: " << config.csv << '\n' << std::flush;
  if (hdf5_out) std::cout << "HDF5: " << config.hdf5 << '\n' << std::flush;
  return 0;
}
