#include "packet_output/csv_piece_text.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>

#include "packet_output/decimal_counter.h"
#include "packet_output/frame_time_text.h"
#include "shared/fixed_decimal.h"

namespace {

// Longest row: four integers and four nine-decimal numbers with their separators.
constexpr std::size_t kMaxRowChars = 4 * 21 + 4 * (kFixed9MaxChars + 1) + 2;

// The packet index and its comma, at most 21 characters, go into every row as one copy of this
// many bytes.
constexpr std::size_t kIndexChars = 21;
constexpr std::size_t kIndexBlock = 24;

// The fields of a row in order: the most characters each writes, and the most bytes its stores
// reach from where it starts, past its text where a whole block or whole words are copied.
struct FieldBound {
  std::size_t chars;
  std::size_t reach;
};
constexpr std::size_t kTimeChars = std::max(FrameTimeText::kMaxChars, kFixed9MaxChars) + 1;  // and ','
constexpr std::size_t kTimeReach = std::max(FrameTimeText::kWriteRoom, kFixed9MaxChars);
constexpr FieldBound kRowFields[] = {
    {kIndexChars, kIndexBlock},                               // packet index, ','
    {DecimalCounter::kMaxChars, DecimalCounter::kWriteRoom},  // frame index, ','
    {DecimalCounter::kMaxChars, DecimalCounter::kWriteRoom},  // global frame index, ','
    {kTimeChars, kTimeReach},                                 // time, ','
    {kTimeChars, kTimeReach},                                 // packet time, ','
    {kFixed9MaxChars, kFixed9MaxChars},                       // CH1
    {1 + kFixed9MaxChars, 1 + kFixed9MaxChars},               // ',', CH2
    {1 + 3, 1 + 3},                                           // ',', DI1 level
    {1, 1},                                                   // '\n'
};

constexpr std::size_t rowReach() {
  std::size_t start = 0;
  std::size_t reach = 0;
  for (const FieldBound& field : kRowFields) {
    reach = std::max({reach, start + field.chars, start + field.reach});
    start += field.chars;
  }
  return reach;
}

// A row starts only where kMaxRowChars bytes of room are left, so every store of the longest
// row, and every block copied past a field's end, stays inside the buffer.
static_assert(rowReach() <= kMaxRowChars);

// The text a piece first gets a row: more than rows usually take, so that growing is rare.
constexpr std::size_t kFirstRowChars = 96;

char* putInteger(char* out, uint64_t value) { return std::to_chars(out, out + 21, value).ptr; }

// The nanoseconds of one frame period, when the frame rate is a whole number of hertz that
// divides 1e9 (125000 Hz: 8000 ns); 0 otherwise.
uint64_t wholeNanosecondsPerFrame(double frame_rate) {
  constexpr uint64_t kNsPerSecond = 1000000000;
  if (!(frame_rate >= 1 && frame_rate <= 1e9) || frame_rate != static_cast<double>(static_cast<uint64_t>(frame_rate)))
    return 0;
  const auto rate = static_cast<uint64_t>(frame_rate);
  return kNsPerSecond % rate == 0 ? kNsPerSecond / rate : 0;
}

// The text after out, moved to a buffer twice as large; the new end of the text.
char* grow(CsvPiece& piece, char* out) {
  const auto size = static_cast<std::size_t>(out - piece.text.get());
  const std::size_t capacity =
      std::max(2 * piece.text_capacity, static_cast<std::size_t>(piece.rows) * kFirstRowChars + kMaxRowChars);
  auto larger = std::make_unique_for_overwrite<char[]>(capacity);
  if (size != 0) std::memcpy(larger.get(), piece.text.get(), size);
  piece.text = std::move(larger);
  piece.text_capacity = capacity;
  return piece.text.get() + size;
}

}  // namespace

void reserveWholePiece(CsvPiece& piece) {
  piece.ch1.assign(kCsvPieceRows, 0.0);
  piece.ch2.assign(kCsvPieceRows, 0.0);
  piece.di1.assign(kCsvPieceRows, 0);
  piece.text_capacity = kCsvPieceRows * kFirstRowChars + kMaxRowChars;
  piece.text = std::make_unique<char[]>(piece.text_capacity);
}

CsvPieceText::CsvPieceText(double frame_rate, bool file_di1)
    : frame_rate_(frame_rate), step_ns_(wholeNanosecondsPerFrame(frame_rate)), file_di1_(file_di1) {}

void CsvPieceText::write(CsvPiece& piece) const {
  piece.text_size = 0;
  std::size_t first = 0;
  for (const CsvPieceRecord& record : piece.records) {
    writeRecord(piece, record, first, piece.first_row + first);
    first += record.frames;
  }
}

void CsvPieceText::writeRecord(CsvPiece& piece, const CsvPieceRecord& record, std::size_t first,
                               uint64_t first_row) const {
  const uint64_t frames = record.frames;
  const bool two_channels = record.two_channels;
  const bool record_di1 = record.has_di1;
  const bool di1_column = record_di1 || file_di1_;
  // A piece of records without CH2 or DI1 has no room for them.
  const double* const ch1 = piece.ch1.data() + first;
  const double* const ch2 = two_channels ? piece.ch2.data() + first : nullptr;
  const uint8_t* const di1 = record_di1 ? piece.di1.data() + first : nullptr;
  char index_text[kIndexBlock];
  char* const index_end = putInteger(index_text, record.index);
  *index_end = ',';
  const auto index_length = static_cast<std::size_t>(index_end + 1 - index_text);
  DecimalCounter frame_text(record.first_frame, ',');
  DecimalCounter global_text(first_row, ',');
  const bool exact_times = FrameTimeText::exactUpTo(first_row + frames, step_ns_);
  FrameTimeText time_text(exact_times ? first_row : 0, step_ns_);
  FrameTimeText packet_time_text(exact_times ? record.first_frame : 0, step_ns_);
  char* out = piece.text.get() + piece.text_size;
  // Past this a row may not fit; at most one check a row, as rare to pass as a piece is long.
  const char* limit = piece.text_capacity >= kMaxRowChars ? piece.text.get() + (piece.text_capacity - kMaxRowChars)
                                                          : nullptr;
  for (uint64_t j = 0; j < frames; ++j) {
    if (limit == nullptr || out > limit) [[unlikely]] {
      out = grow(piece, out);
      limit = piece.text.get() + (piece.text_capacity - kMaxRowChars);
    }
    std::memcpy(out, index_text, sizeof index_text);  // a fixed-size copy; the length counts
    out = frame_text.write(out + index_length);
    out = global_text.write(out);
    if (exact_times) {
      out = time_text.write(out);
      *out++ = ',';
      out = packet_time_text.write(out);
      time_text.advance();
      packet_time_text.advance();
    } else {
      out = writeFixed9(out, static_cast<double>(first_row + j) / frame_rate_);
      *out++ = ',';
      out = writeFixed9(out, static_cast<double>(record.first_frame + j) / frame_rate_);
    }
    *out++ = ',';
    out = writeFixed9(out, ch1[j]);
    if (two_channels) {
      *out++ = ',';
      out = writeFixed9(out, ch2[j]);
    }
    if (di1_column) {
      *out++ = ',';
      const uint8_t level = record_di1 ? di1[j] : 0;
      if (level < 10) {
        *out++ = static_cast<char>('0' + level);
      } else {
        out = putInteger(out, level);
      }
    }
    *out++ = '\n';
    frame_text.increment();
    global_text.increment();
  }
  piece.text_size = static_cast<std::size_t>(out - piece.text.get());
}
