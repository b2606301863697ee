#include "packet_output/final_csv.h"

#include <cstdint>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>

#include "packet_output/chunk_aligned_writer.h"
#include "packet_output/csv_piece.h"
#include "packet_output/csv_piece_text.h"
#include "packet_output/csv_progress.h"
#include "packet_output/ordered_pieces.h"
#include "packet_output/spool_end_warning.h"
#include "packet_output/spool_pieces.h"
#include "platform/monotonic_clock.h"
#include "platform/output_file.h"
#include "platform/terminal.h"
#include "record/spool_file.h"
#include "shared/progress_line.h"

namespace {

// The text goes to the file in chunks of exactly this size, whatever the pieces' lengths:
// writes that start and end on page boundaries spare the file system a second visit to the
// pages they share, and a failing write comes at the same byte as it always did.
constexpr std::size_t kWriteChunk = 256 * 1024;

// A CSV cut short by a failure must not pass for a result: unless the conversion finished, the
// file is closed and removed.
class UnfinishedCsv {
 public:
  UnfinishedCsv(platform::OutputFile& csv, const std::string& path) : csv_(csv), path_(path) {}
  ~UnfinishedCsv() {
    if (finished_) return;
    csv_.close();
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  UnfinishedCsv(const UnfinishedCsv&) = delete;
  UnfinishedCsv& operator=(const UnfinishedCsv&) = delete;
  void finished() { finished_ = true; }

 private:
  platform::OutputFile& csv_;
  const std::string& path_;
  bool finished_ = false;
};

}  // namespace

FinalCsvResult writeFinalCsv(const std::string& spool_path, const std::string& csv_path, double frame_rate,
                             SpoolSource source) {
  // A spool too small to hold two pieces' rows (a row takes at least one double) is done in
  // a few milliseconds on this thread, sooner than other threads start.
  std::error_code unknown;
  const uint64_t size = std::filesystem::file_size(spool_path, unknown);
  const bool small = !unknown && size < 2 * kCsvPieceRows * sizeof(double);
  return writeFinalCsv(spool_path, csv_path, frame_rate, source, small ? 1 : defaultPieceWorkers());
}

FinalCsvResult writeFinalCsv(const std::string& spool_path, const std::string& csv_path, double frame_rate,
                             SpoolSource source, unsigned workers) {
  ProgressLine progress(std::cerr, platform::standardErrorIsTerminal(), platform::monotonicMilliseconds);
  SpoolPieces spool(spool_path, source);

  // A spool left behind may sit beside a CSV that another conversion or the user made: that one
  // is held for this process alone and must be empty (a replaced one always is).
  platform::OutputFile csv(csv_path, source == SpoolSource::left_behind ? platform::OutputFile::Mode::exclusive
                                                                        : platform::OutputFile::Mode::replace);
  if (!csv.isOpen()) throw std::runtime_error("Cannot open CSV for final writing: " + csv_path);
  if (csv.size() != 0) throw std::runtime_error("CSV exists and is not empty: " + csv_path);
  UnfinishedCsv unfinished(csv, csv_path);
  const auto writeFailed = [&csv_path] { return std::runtime_error("Cannot write final CSV: " + csv_path); };

  ChunkAlignedWriter text(kWriteChunk, [&](const char* data, std::size_t size) {
    if (!csv.write(data, size)) throw writeFailed();
  });
  const std::string header = spool.columnHeader();
  text.write(header.data(), header.size());
  const CsvPieceText rows(frame_rate, spool.di1Trace());
  processPiecesInOrder(
      workers, [&](CsvPiece& piece) { return spool.next(piece); }, [&](CsvPiece& piece) { rows.write(piece); },
      [&](const CsvPiece& piece) {
        text.write(piece.text.get(), piece.text_size);
        // Asked once a piece, so that the rows never pay for it; not after the rest.
        if (progress.due())
          progress.show(csvProgressText(piece.spool_position, spool.size(), piece.first_row + piece.rows, csv.size(),
                                        progress.elapsedMs()));
      });
  const FinalCsvResult result = spool.result();
  text.flush();
  // What is reported written must survive a power loss right after the run: only a CSV on
  // stable storage may replace the spool, still the only whole copy of the packets.
  if (!csv.sync() || !csv.close()) throw writeFailed();
  unfinished.finished();
  return result;
}

void writeFinalCsv(const OutputFiles& files, double frame_rate) {
  const std::string spool_path = SpoolFile::pathFor(files);
  printSpoolEndWarning(std::cerr, writeFinalCsv(spool_path, files.csv_path, frame_rate, SpoolSource::this_run));
  std::error_code ignored;
  std::filesystem::remove(spool_path, ignored);
}

