/*
 * Turns the recovery program's command words into a complete RecoverConfig and prints its usage
 * text. The words are gathered first, and the paths left out are then derived in a fixed order:
 * the CSV from the spool, the HDF5 file from the CSV, and the run's record from the spool or the
 * HDF5 file. The frame rate comes last, because it may have to be read from that record. A rate
 * that is missing, unusable or at odds with the record ends in an exception, so a returned config
 * has a positive, finite rate.
 */
#include "recover/recover_config.h"

#include <cmath>
#include <iostream>
#include <optional>
#include <stdexcept>

#include "recover/recorded_frame_rate.h"
#include "shared/command_words.h"
#include "shared/replace_extension.h"
#include "shared/shortest_number.h"

namespace {

// Swaps the spool suffix for `ending`: `capture.capture_spool.bin` with `.csv` gives
// `capture.csv`. A path without that suffix is kept whole and extended, so `old.bin` gives
// `old.bin.csv`.
std::string pathBesideSpool(const std::string& spool_path, std::string_view ending) {
  constexpr std::string_view kSuffix = kSpoolSuffix;
  const std::size_t stem = spool_path.ends_with(kSuffix) ? spool_path.size() - kSuffix.size() : spool_path.size();
  return spool_path.substr(0, stem) + std::string(ending);
}

}  // namespace

RecoverConfig parseRecoverConfig(int argc, const char* const* argv) {
  RecoverConfig config;
  std::optional<std::string> frame_rate_text;  // as written, for the message
  // Optional, so that a path that was given can be told from one to derive; whether hdf5 was given
  // also decides where the record is looked for.
  std::optional<std::string> csv;
  std::optional<std::string> hdf5;
  const KeyWord keys[] = {
      textKey("spool:", config.spool),
      {"frame_rate:",
       [&](const std::string& value) {
         config.frame_rate = parseDouble(value, "frame_rate");
         frame_rate_text = value;
       }},
      {"csv:", [&](const std::string& value) { csv = value; }},
      {"format:", [&](const std::string& value) { config.format = parseOutputFormat(value); }},
      {"hdf5:", [&](const std::string& value) { hdf5 = value; }},
  };
  applyCommandWords(argc, argv, "corvane-recover", printRecoverUsage, {}, keys);
  // Written as !(rate > 0) so that a NaN, for which every ordering comparison is false, is refused
  // too.
  if (frame_rate_text && (!(config.frame_rate > 0) || !std::isfinite(config.frame_rate)))
    throw std::runtime_error("frame_rate must be positive and finite: " + *frame_rate_text);
  // The defaults wait until all words are applied, so csv: may come before spool: on the command
  // line. The CSV path is settled even when the format writes no CSV, since the HDF5 default is
  // made from it.
  config.csv = csv ? *csv : csvPathForSpool(config.spool);
  config.hdf5 = hdf5 ? *hdf5 : defaultHdf5Path(config.csv);
  // The run wrote its rate in its record; a rate typed in that says otherwise is a mistake.
  config.record = writesCsv(config.format) || !hdf5 ? recordPathForSpool(config.spool)
                                                    : replaceExtension(config.hdf5, ".run.json");
  // Beside the spool, except when the HDF5 file alone is written to a path given with hdf5:, where
  // it is looked for beside that file.
  const std::string& record = config.record;
  const std::optional<double> recorded = recordedFrameRate(record);
  // An empty `recorded` means that no file is there: a record without a usable rate has already
  // thrown in recordedFrameRate.
  if (!frame_rate_text && !recorded)
    throw std::runtime_error("Missing frame_rate:<Hz> (the per-channel frame rate of the run's settings), and no run record " +
                             record + " to read it from");
  if (!frame_rate_text) config.frame_rate = *recorded;
  // The comparison is exact: with 62500 in the record, 62500.0 passes and 62500.5 is refused. A
  // rate just taken from the record is equal to it, so the message is built only when a rate was
  // typed and its text exists.
  if (recorded && config.frame_rate != *recorded)
    throw std::runtime_error("frame_rate:" + *frame_rate_text + " differs from the run's record " + record + " (" +
                             shortestNumber(*recorded) + ")");
  return config;
}

std::string csvPathForSpool(const std::string& spool_path) { return pathBesideSpool(spool_path, ".csv"); }

// The ending must stay the one that parseRecoverConfig gives a record beside the HDF5 file, and
// the one the usage text names.
std::string recordPathForSpool(const std::string& spool_path) { return pathBesideSpool(spool_path, ".run.json"); }

// The defaults and rules told here are set in parseRecoverConfig and the path functions above, so
// a change there needs one here as well.
void printRecoverUsage(const std::string& program_name) {
  const std::string& p = program_name;
  std::cout
      << "Usage:\n"
      << "  " << p << " [spool:capture.capture_spool.bin] [frame_rate:62500] [csv:capture.csv]\n"
      << "                [format:csv|hdf5|both] [hdf5:capture.h5]\n"
      << "\n"
         "Writes the final CSV of a corvane run that did not write it (killed, or ended by an error)\n"
         "from the spool the run left beside its CSV: the header and rows corvane writes at the end.\n"
         "\n"
         "  spool:capture.capture_spool.bin -> the spool to read; it is never changed or deleted\n"
         "  frame_rate:62500  -> the run's per-channel frame rate in Hz, as its \"Capture settings:\"\n"
         "                       printed it; default: the frameRateHz of the run's record beside\n"
         "                       the spool (.capture_spool.bin replaced by .run.json), which a\n"
         "                       frame_rate: given must match; required without that record\n"
         "  csv:capture.csv   -> the CSV to write; default: the spool path with .capture_spool.bin\n"
         "                       replaced by .csv; a CSV that holds anything is never overwritten\n"
         "  format:csv        -> the CSV alone; format:hdf5 the HDF5 file alone; format:both both\n"
         "  hdf5:capture.h5   -> the HDF5 file to write; default: the CSV path with .h5 in place of its\n"
         "                       extension; one that holds anything is never overwritten. Its packet\n"
         "                       rows come from the packet table beside the spool\n"
         "                       (.capture_packets.bin), its attributes from the run's record (with\n"
         "                       format:hdf5 and hdf5: given, the record beside the HDF5 file). The\n"
         "                       record of a killed run says \"running\": the file's outcome is then\n"
         "                       \"running\" and its end_time_utc empty\n"
         "\n"
         "A last record cut short by the end of the run, or the rest of a spool damaged after\n"
         "its whole records, is left out with a warning.\n"
         "\n"
         "Example:\n"
      << "  " << p << " spool:chirp.capture_spool.bin frame_rate:62500 csv:chirp.csv\n";
}
