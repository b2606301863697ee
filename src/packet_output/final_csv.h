#pragma once

#include <cstdint>
#include <string>

#include "platform/output_file.h"
#include "record/output_files.h"

class FinalHdf5;

// Where a spool comes from. Either is read record by record up to the first that is not whole:
// one whose header holds what no run writes (a channel count other than 1 or 2, a DI1 flag
// other than 0 or 1, an index that does not follow the one before it by 1) is damage, unless
// the file holds nothing but NUL bytes from there on; one whose blocks the file does not hold
// is cut short. The records before it make the CSV, and the result tells what was left out. A
// damaged first record ends with "Invalid CSV spool format: ", as a damaged file header does.
enum class SpoolSource {
  // The spool of the run that is ending: a first record cut short in its blocks ends with that
  // block's message.
  this_run,
  // A spool left by a run that did not finish, whose first record cut short leaves the column
  // line alone; the CSV must not hold anything yet.
  left_behind,
};

// What a conversion wrote, and what it left out after the last whole record: a record cut short
// (by a kill, or NUL bytes where a power cut left unwritten the room the spool had grown into)
// or, when damaged is set, bytes that are not a record as a run writes it.
struct FinalCsvResult {
  uint64_t packets = 0;             // records converted
  uint64_t frames_per_channel = 0;  // summed over them
  uint64_t last_packet_index = 0;   // of the last record converted; 0 when none
  uint64_t records_end = 0;         // the byte after that record (after the file header when none)
  uint64_t ignored_bytes = 0;       // from there to the end of the file
  bool damaged = false;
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

// The final outputs of a spool in one pass over it: the CSV into `csv` (held as above; null for
// none, and then no text is formatted at all) and the HDF5 file into `hdf5` (null for none),
// which the caller finishes. One read of each piece feeds both.
FinalCsvResult writeFinalOutputs(const std::string& spool_path, platform::OutputFile* csv, const std::string& csv_path,
                                 FinalHdf5* hdf5, double frame_rate, SpoolSource source, unsigned workers);
// The threads writeFinalOutputs uses for this spool when the caller does not say.
unsigned finalPassWorkers(const std::string& spool_path);

// The conversion at the end of a capture run: its own spool into the CSV it has held since it
// started. The spool is left for the caller to remove through its hold. A spool that turns out
// cut or damaged gives the CSV of its whole records and its warning on standard error; the run
// then ends as it would have.
void writeFinalCsv(const OutputFiles& files, platform::OutputFile& csv, double frame_rate);
// The same for a caller that holds neither file: the CSV is held while it is written, and the
// spool is deleted afterwards.
void writeFinalCsv(const OutputFiles& files, double frame_rate);
