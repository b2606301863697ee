#include "packet_output/final_csv.h"

#include <cstdint>
#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>

#include "packet_output/csv_piece.h"
#include "packet_output/csv_piece_text.h"
#include "packet_output/csv_progress.h"
#include "packet_output/final_hdf5.h"
#include "packet_output/ordered_pieces.h"
#include "packet_output/spool_end_warning.h"
#include "packet_output/spool_pieces.h"
#include "platform/monotonic_clock.h"
#include "platform/output_file.h"
#include "platform/terminal.h"
#include "record/spool_file.h"
#include "shared/chunked_writer.h"
#include "shared/file_error.h"
#include "shared/held_file.h"
#include "shared/side_task.h"
#include "shared/progress_line.h"

namespace {

// The text goes to the file in chunks of exactly this size, whatever the pieces' lengths:
// writes that start and end on page boundaries spare the file system a second visit to the
// pages they share, and a failing write comes at the same byte as it always did.
constexpr std::size_t kWriteChunk = 256 * 1024;

// A spool too small to hold two pieces' rows (a row takes at least one double) is done in a few
// milliseconds on this thread, sooner than other threads start.
}  // namespace

unsigned finalPassWorkers(const std::string& spool_path) {
  std::error_code unknown;
  const uint64_t size = std::filesystem::file_size(spool_path, unknown);
  return !unknown && size < 2 * kCsvPieceRows * sizeof(double) ? 1 : defaultPieceWorkers();
}

FinalCsvResult writeFinalCsv(const std::string& spool_path, const std::string& csv_path, double frame_rate,
                             SpoolSource source) {
  return writeFinalCsv(spool_path, csv_path, frame_rate, source, finalPassWorkers(spool_path));
}

FinalCsvResult writeFinalCsv(const std::string& spool_path, const std::string& csv_path, double frame_rate,
                             SpoolSource source, unsigned workers) {
  // A spool left behind may sit beside a CSV that another conversion or the user made: that one
  // is held for this process alone and must be empty.
  HeldFile csv(csv_path, "Cannot open CSV for final writing: ");
  if (source == SpoolSource::left_behind && csv.size() != 0)
    throw std::runtime_error("CSV exists and is not empty: " + csv_path);
  return writeFinalCsv(spool_path, csv, csv_path, frame_rate, source, workers);
}

FinalCsvResult writeFinalCsv(const std::string& spool_path, platform::OutputFile& csv, const std::string& csv_path,
                             double frame_rate, SpoolSource source, unsigned workers) {
  return writeFinalOutputs(spool_path, &csv, csv_path, nullptr, frame_rate, source, workers);
}

FinalCsvResult writeFinalOutputs(const std::string& spool_path, platform::OutputFile* csv, const std::string& csv_path,
                                 FinalHdf5* hdf5, double frame_rate, SpoolSource source, unsigned workers) {
  ProgressLine progress(std::cerr, platform::standardErrorIsTerminal(), platform::monotonicMilliseconds);
  SpoolPieces spool(spool_path, source);
  std::optional<ChunkedWriter> text;
  const auto writeFailed = [&] { return fileError("Cannot write final CSV: ", csv_path, csv->reason()); };
  const CsvPieceText rows(frame_rate, spool.di1Trace());
  if (csv != nullptr) {
    // The earlier text goes only now, when there is a CSV to put in its place. A CSV held since
    // the run started whose name now leads elsewhere (deleted or replaced meanwhile) would take
    // the rows where no one can find them.
    if (!csv->stillNamed())
      throw std::runtime_error("Cannot write final CSV: " + csv_path + " (removed or replaced during the run)");
    // A CSV cut short by a failure must not pass for a result (see OutputFile).
    csv->discardUnlessCommitted();
    if (csv->size() != 0 && !csv->truncate()) throw writeFailed();
    text.emplace(kWriteChunk, 0, [&](const char* data, std::size_t size) {
      if (!csv->write(data, size)) throw writeFailed();
    });
    const std::string header = spool.columnHeader();
    text->write(header.data(), header.size());
  } else {
    // The first record's header is checked as a CSV's column line would be.
    static_cast<void>(spool.columnHeader());
  }
  if (hdf5 != nullptr) hdf5->start(spool.twoChannels(), spool.di1Trace(), spool_path);
  const auto format = [&](CsvPiece& piece) {
    if (csv != nullptr) rows.write(piece);
  };
  // With both files on a pool, a piece's HDF5 appends go on a thread of their own while its text
  // is written: the two writes together take about as long as the longer one.
  std::optional<SideTask> hdf5_side;
  if (csv != nullptr && hdf5 != nullptr && workers > 1) hdf5_side.emplace();
  const auto writeBoth = [&](const CsvPiece& piece) {
    if (!hdf5_side) {
      if (text) text->write(piece.text.get(), piece.text_size);
      if (hdf5 != nullptr) hdf5->append(piece);
      return;
    }
    hdf5_side->start([&hdf5, &piece] { hdf5->append(piece); });
    try {
      text->write(piece.text.get(), piece.text_size);
    } catch (...) {
      // The piece must stay until its appends are done; the text's error is the one told.
      try {
        hdf5_side->wait();
      } catch (...) {
      }
      throw;
    }
    hdf5_side->wait();
  };
  processPiecesInOrder(
      workers, [&](CsvPiece& piece) { return spool.next(piece); }, format,
      [&](const CsvPiece& piece) {
        writeBoth(piece);
        // Asked once a piece, so that the rows never pay for it; not after the rest.
        if (progress.due())
          progress.show(csvProgressText(piece.spool_position, spool.size(), piece.first_row + piece.rows,
                                        csv != nullptr ? csv->size() : 0, progress.elapsedMs()));
      });
  const FinalCsvResult result = spool.result();
  if (csv != nullptr) {
    text->flush();
    // What is reported written must survive a power loss right after the run: only a CSV on
    // stable storage may replace the spool, still the only whole copy of the packets.
    if (!csv->sync()) throw writeFailed();
    csv->commit();
    if (!csv->close()) throw writeFailed();
  }
  return result;
}

void writeFinalCsv(const OutputFiles& files, double frame_rate) {
  HeldFile csv(files.csv_path, "Cannot open CSV for final writing: ");
  writeFinalCsv(files, csv, frame_rate);
  platform::OutputFile spool(SpoolFile::pathFor(files), platform::OutputFile::Mode::append);
  spool.remove();
}

void writeFinalCsv(const OutputFiles& files, platform::OutputFile& csv, double frame_rate) {
  const std::string spool_path = SpoolFile::pathFor(files);
  printSpoolEndWarning(std::cerr, writeFinalCsv(spool_path, csv, files.csv_path, frame_rate, SpoolSource::this_run,
                                                finalPassWorkers(spool_path)));
}

