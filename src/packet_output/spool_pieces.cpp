#include "packet_output/spool_pieces.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace {

// Room for rows up to end, kept for later pieces: a small spool never pays for a whole piece.
template <class Value>
Value* fit(std::vector<Value>& values, std::size_t at, uint64_t frames) {
  const auto end = static_cast<std::size_t>(at + frames);
  if (values.size() < end) values.resize(std::min(kCsvPieceRows, std::max(end, 2 * values.size())));
  return values.data() + at;
}

constexpr const char* kInvalidFormat = "Invalid CSV spool format: ";

[[noreturn]] void invalidSpool(const std::string& spool_path) { throw std::runtime_error(kInvalidFormat + spool_path); }

std::string columns(bool two_channels, bool with_di1) {
  std::string header = "packet_index,frame_index,global_frame_index,time_s,packet_time_s,ch1_v";
  if (two_channels) header += ",ch2_v";
  if (with_di1) header += ",di1";
  header += "\n";
  return header;
}

constexpr const char* kCh1Failure = "Cannot read CH1 data from CSV spool: ";
constexpr const char* kCh2Failure = "Cannot read CH2 data from CSV spool: ";
constexpr const char* kDi1Failure = "Cannot read DI1 trace from CSV spool: ";

// The message of the first block of the record that the rest of the file does not hold whole,
// the one a reading of the blocks in turn would end with; none when it holds them all.
const char* shortBlock(const SpoolRecordHeader& header, uint64_t rest) {
  const uint64_t frames = header.frames;
  if (frames > rest / sizeof(double)) return kCh1Failure;
  rest -= frames * sizeof(double);
  if (header.twoChannels()) {
    if (frames > rest / sizeof(double)) return kCh2Failure;
    rest -= frames * sizeof(double);
  }
  if (header.withDi1() && frames > rest) return kDi1Failure;
  return nullptr;
}

}  // namespace

SpoolPieces::SpoolPieces(const std::string& path, SpoolSource source)
    : path_(path), this_run_(source == SpoolSource::this_run), spool_(path) {
  const std::optional<SpoolFileHeader> header = spool_.readFileHeader();
  if (!header) invalidSpool(path_);
  channels_ = header->channel_count;
  if ((channels_ != 1 && channels_ != 2) || header->di1_trace > 1) invalidSpool(path_);
  di1_trace_ = header->di1_trace != 0;
  result_.records_end = spool_.position();
}

std::string SpoolPieces::columnHeader() {
  in_record_ = startRecord();
  if (failure_) throw std::runtime_error(*failure_);
  return in_record_ ? columns(record_.twoChannels(), record_.withDi1() || di1_trace_)
                    : columns(channels_ >= 2, di1_trace_);
}

bool SpoolPieces::startRecord() {
  const uint64_t record_start = spool_.position();
  SpoolRecordHeader header;
  if (!spool_.readRecordHeader(header)) return endRecords(record_start, false);
  // Indexes go 1, 2, 3, ... in every run; the first is taken as it is.
  const bool in_sequence = result_.packets == 0 || header.index == result_.last_packet_index + 1;
  if (!header.asWritten() || !in_sequence) {
    if (spool_.zeroFrom(record_start)) return endRecords(record_start, false);
    if (result_.packets == 0) {
      failure_ = kInvalidFormat + path_;
      return false;
    }
    return endRecords(record_start, true);
  }
  if (const char* failure = shortBlock(header, spool_.size() - spool_.position())) {
    if (this_run_ && result_.packets == 0) {
      failure_ = failure + path_;
      return false;
    }
    return endRecords(record_start, false);
  }
  record_ = header;
  data_start_ = spool_.position();
  frames_taken_ = 0;
  ++result_.packets;
  result_.frames_per_channel += header.frames;
  result_.last_packet_index = header.index;
  result_.records_end = data_start_ + header.frames * header.frameBytes();
  return true;
}

bool SpoolPieces::endRecords(uint64_t at, bool damaged) {
  result_.ignored_bytes = spool_.size() - at;
  result_.damaged = damaged;
  ended_ = true;
  return false;
}

bool SpoolPieces::next(CsvPiece& piece) {
  if (failure_) throw std::runtime_error(*failure_);
  piece.first_row = rows_;
  piece.rows = 0;
  piece.records.clear();
  piece.text_size = 0;
  while (piece.rows < kCsvPieceRows && piece.records.size() < kCsvPieceRecords) {
    if (!in_record_) {
      if (ended_) break;
      in_record_ = startRecord();
      // Only a first record fails, so no row is taken before it.
      if (failure_) throw std::runtime_error(*failure_);
      if (!in_record_) continue;
    }
    const uint64_t frames = std::min<uint64_t>(record_.frames - frames_taken_, kCsvPieceRows - piece.rows);
    if (frames != 0) readRows(piece, frames);
    if (frames_taken_ == record_.frames) in_record_ = false;
  }
  piece.spool_position = in_record_ ? data_start_ + frames_taken_ * record_.frameBytes() : spool_.position();
  return piece.rows != 0;
}

// The blocks are planar, CH1 then CH2 then DI1, so the rows of a part of a record lie in three
// places; a record read whole in one piece is read front to back without a seek.
void SpoolPieces::readRows(CsvPiece& piece, uint64_t frames) {
  const uint64_t first = frames_taken_;
  const uint64_t all = record_.frames;
  const std::size_t at = piece.rows;
  const bool two_channels = record_.twoChannels();
  spool_.seek(data_start_ + first * sizeof(double));
  spool_.readDoubles(fit(piece.ch1, at, frames), frames, kCh1Failure);
  uint64_t block = data_start_ + all * sizeof(double);
  if (two_channels) {
    spool_.seek(block + first * sizeof(double));
    spool_.readDoubles(fit(piece.ch2, at, frames), frames, kCh2Failure);
    block += all * sizeof(double);
  }
  if (record_.withDi1()) {
    spool_.seek(block + first);
    spool_.readBytes(fit(piece.di1, at, frames), frames, kDi1Failure);
  }
  piece.records.push_back({record_.index, first, frames, two_channels, record_.withDi1()});
  piece.rows += frames;
  frames_taken_ += frames;
  rows_ += frames;
}
