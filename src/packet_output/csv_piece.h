#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// The final CSV is made in pieces that are formatted apart from one another: each holds a run
// of consecutive rows, from a part of one record or from several whole small records, with the
// values they need and, once formatted, their text. Every row's text depends only on its
// record's fields, its frame number in the record and its row number in the file, so a piece
// can be formatted anywhere once those are known.
//
// At most this many rows a piece: enough that handing a piece on costs nothing beside its
// rows, few enough that the pieces in flight stay a few megabytes each.
inline constexpr std::size_t kCsvPieceRows = 32 * 1024;
// At most this many records a piece, so that a spool of tiny records keeps its pieces' record
// lists small; a piece of such records just holds fewer rows.
inline constexpr std::size_t kCsvPieceRecords = 1024;

// The rows of one record that a piece holds.
struct CsvPieceRecord {
  uint64_t index = 0;        // the record's packet index
  uint64_t first_frame = 0;  // in the record
  uint64_t frames = 0;       // rows in this piece, at least one
  bool two_channels = false;
  bool has_di1 = false;      // the record holds a DI1 trace
};

struct CsvPiece {
  uint64_t first_row = 0;  // the global frame index of the piece's first row
  uint64_t rows = 0;       // the frames of all its records
  std::vector<CsvPieceRecord> records;
  // One value a row, row k of the piece at k; a record without CH2 or DI1 leaves its rows there
  // unused. Grown to what the rows need, at most kCsvPieceRows, and kept.
  std::vector<double> ch1;
  std::vector<double> ch2;
  std::vector<uint8_t> di1;
  // Where the spool's reading stood after this piece, for the progress line.
  uint64_t spool_position = 0;

  // The rows' text, grown while formatting when a piece's rows need more and kept for the next
  // piece.
  std::unique_ptr<char[]> text;
  std::size_t text_capacity = 0;
  std::size_t text_size = 0;
};

// Takes and touches the room of a piece of kCsvPieceRows rows, values and text: a pool whose
// pieces all have it from its start takes the same memory however few pieces a spool fills,
// and no first touch of a page falls into a worker's formatting.
void reserveWholePiece(CsvPiece& piece);
