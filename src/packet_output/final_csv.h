#pragma once

#include <cstdint>
#include <string>

#include "platform/output_file.h"
#include "record/output_files.h"

// Where a spool comes from, which decides how strictly it is read and how its end is taken.
enum class SpoolSource {
  // The spool of the run that is ending, whole by construction: its fields are read as they
  // always were, a record header cut short is a normal end and a data block cut short fails
  // with that block's message.
  this_run,
  // A spool left by a run that did not finish: every field must hold a value a run writes
  // ("Invalid CSV spool format: " otherwise), a last record cut short (a kill during an
  // append) is left out and reported in the result, and the CSV must not hold anything yet.
  left_behind,
};

// What a conversion wrote, and what it left out of a spool whose last record is cut short.
struct FinalCsvResult {
  uint64_t packets = 0;             // records converted
  uint64_t frames_per_channel = 0;  // summed over them
  uint64_t last_packet_index = 0;   // of the last record converted; 0 when none
  uint64_t ignored_bytes = 0;       // after that record
};

// Converts the spool into the CSV file in one pass, and sends the CSV to stable storage; the
// spool is left as it is. The CSV is held for this process alone (refusals as requireOpen says). frame_rate is the per-channel frame frequency in Hz. The rows are
// formatted in pieces on a few threads (defaultPieceWorkers(); one for a spool of less than
// two pieces) and written in order, so memory stays a few pieces whatever the spool or one
// packet holds. A CSV that cannot be finished is
// removed ("Cannot write final CSV: " + its path + the system's reason when writing fails). On a terminal, standard
// error shows the conversion's progress.
FinalCsvResult writeFinalCsv(const std::string& spool_path, const std::string& csv_path, double frame_rate,
                             SpoolSource source);
// The same on this many formatting threads; 1 runs everything on the calling thread.
FinalCsvResult writeFinalCsv(const std::string& spool_path, const std::string& csv_path, double frame_rate,
                             SpoolSource source, unsigned workers);
// The same into a CSV that the caller holds (exclusive mode), emptied only once the spool has
// been opened and read. The CSV is closed when it is finished; csv_path names it in errors.
FinalCsvResult writeFinalCsv(const std::string& spool_path, platform::OutputFile& csv, const std::string& csv_path,
                             double frame_rate, SpoolSource source, unsigned workers);

// The conversion at the end of a capture run: its own spool into the CSV it has held since it
// started. The spool is left for the caller to remove through its hold.
void writeFinalCsv(const OutputFiles& files, platform::OutputFile& csv, double frame_rate);
// The same for a caller that holds neither file: the CSV is held while it is written, and the
// spool is deleted afterwards.
void writeFinalCsv(const OutputFiles& files, double frame_rate);
