#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "packet_output/csv_piece.h"
#include "packet_output/final_csv.h"
#include "record/spool_format.h"
#include "record/spool_reader.h"

// The rows of a spool cut into pieces, read front to back up to the first record that is not
// whole (SpoolSource). A record longer than a piece is read part by part, each part
// of each block from its own place in the file, so no record is ever held whole.
class SpoolPieces {
 public:
  // Reads and checks the file header.
  SpoolPieces(const std::string& path, SpoolSource source);

  // The CSV's column line: of the first record, or of the file header when the spool holds
  // none. Reads the first record's header, so it comes before the first piece.
  std::string columnHeader();

  // Fills the piece with the next rows; false when no rows are left, the rows of the whole
  // records before a cut or damaged one included.
  bool next(CsvPiece& piece);

  // The records read so far; at the end, also what lies past the last whole one.
  const FinalCsvResult& result() const { return result_; }
  uint64_t size() const { return spool_.size(); }
  // The file header's DI1 trace flag: every row then has a DI1 column.
  bool di1Trace() const { return di1_trace_; }
  // The file header's channel count is 2.
  bool twoChannels() const { return channels_ >= 2; }

 private:
  // Reads the next record's header and checks it; false at the end of the whole records. Sets
  // failure_ when the first record is damaged, or cut short in the run's own spool.
  bool startRecord();
  // The whole records end at this byte; what follows is left out. Returns false.
  bool endRecords(uint64_t at, bool damaged);
  void readRows(CsvPiece& piece, uint64_t frames);

  const std::string path_;
  const bool this_run_;
  SpoolReader spool_;
  int32_t channels_ = 0;
  bool di1_trace_ = false;
  FinalCsvResult result_;
  bool ended_ = false;
  // The record whose rows are being cut, and how many of them are taken.
  bool in_record_ = false;
  SpoolRecordHeader record_;
  uint64_t data_start_ = 0;
  uint64_t frames_taken_ = 0;
  uint64_t rows_ = 0;  // taken from every record so far
  std::optional<std::string> failure_;
};
