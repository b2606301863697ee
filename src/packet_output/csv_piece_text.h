#pragma once

#include <cstdint>

#include "packet_output/csv_piece.h"

// The CSV rows of a piece, formatted into its text. A time is counted up as digits while the
// frame period is a whole number of nanoseconds and the times are exact that way
// (FrameTimeText), else divided and formatted. Holds only settings, so one object serves every
// thread at once.
class CsvPieceText {
 public:
  // file_di1: the spool's file header asks for a DI1 column in every row.
  CsvPieceText(double frame_rate, bool file_di1);

  void write(CsvPiece& piece) const;

 private:
  void writeRecord(CsvPiece& piece, const CsvPieceRecord& record, std::size_t first, uint64_t first_row) const;

  double frame_rate_;
  uint64_t step_ns_;
  bool file_di1_;
};
