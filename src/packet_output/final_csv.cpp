#include "packet_output/final_csv.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "packet_output/csv_progress.h"
#include "packet_output/decimal_counter.h"
#include "packet_output/frame_time_text.h"
#include "platform/monotonic_clock.h"
#include "platform/output_file.h"
#include "platform/terminal.h"
#include "record/spool_file.h"
#include "record/spool_format.h"
#include "record/spool_reader.h"
#include "shared/chunked_writer.h"
#include "shared/fixed_decimal.h"
#include "shared/progress_line.h"

namespace {

// Longest row: four integers and four nine-decimal numbers with their separators.
constexpr std::size_t kMaxRowChars = 4 * 21 + 4 * (fixed9MaxChars + 1) + 2;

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
constexpr std::size_t kTimeChars = std::max(FrameTimeText::max_chars, fixed9MaxChars) + 1;  // and ','
constexpr std::size_t kTimeReach = std::max(FrameTimeText::write_room, fixed9MaxChars);
constexpr FieldBound kRowFields[] = {
    {kIndexChars, kIndexBlock},                               // packet index, ','
    {DecimalCounter::max_chars, DecimalCounter::write_room},  // frame index, ','
    {DecimalCounter::max_chars, DecimalCounter::write_room},  // global frame index, ','
    {kTimeChars, kTimeReach},                                 // time, ','
    {kTimeChars, kTimeReach},                                 // packet time, ','
    {fixed9MaxChars, fixed9MaxChars},                         // CH1
    {1 + fixed9MaxChars, 1 + fixed9MaxChars},                 // ',', CH2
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

// Rows are written in pieces of exactly this size, the rest of a row waiting for the next
// piece: text still in the cache when the system copies it costs far less than one
// packet-sized write, and writes that start and end on page boundaries spare the file system
// a second visit to the pages they share. The bytes are the same.
constexpr std::size_t kWriteChunk = 256 * 1024;

std::string columnHeader(bool two_channels, bool with_di1) {
  std::string header = "packet_index,frame_index,global_frame_index,time_s,packet_time_s,ch1_v";
  if (two_channels) header += ",ch2_v";
  if (with_di1) header += ",di1";
  header += "\n";
  return header;
}

char* putInteger(char* out, uint64_t value) { return std::to_chars(out, out + 21, value).ptr; }

// The nanoseconds of one frame period, when the frame rate is a whole number of hertz that
// divides 1e9 (125000 Hz: 8000 ns); 0 otherwise.
uint64_t wholeNanosecondsPerFrame(double frame_rate) {
  constexpr uint64_t ns_per_second = 1000000000;
  if (!(frame_rate >= 1 && frame_rate <= 1e9) || frame_rate != static_cast<double>(static_cast<uint64_t>(frame_rate)))
    return 0;
  const auto rate = static_cast<uint64_t>(frame_rate);
  return ns_per_second % rate == 0 ? ns_per_second / rate : 0;
}

[[noreturn]] void invalidSpool(const std::string& spool_path) {
  throw std::runtime_error("Invalid CSV spool format: " + spool_path);
}

// One record of the spool: the fields of its header and its data.
struct SpoolRecord {
  uint64_t index = 0;
  uint64_t frames = 0;
  bool two_channels = false;
  bool has_di1 = false;  // the record holds a DI1 trace
  std::vector<double> ch1;
  std::vector<double> ch2;
  std::vector<uint8_t> di1;
};

// The records of a spool in order, each checked as strictly as its source asks (SpoolSource).
class SpoolWalk {
 public:
  // Reads and checks the file header.
  SpoolWalk(const std::string& path, SpoolSource source)
      : path_(path), left_behind_(source == SpoolSource::left_behind), spool_(path) {
    const std::optional<SpoolFileHeader> header = spool_.readFileHeader();
    if (!header) invalidSpool(path_);
    channels_ = header->channel_count;
    if (left_behind_ && ((channels_ != 1 && channels_ != 2) || header->di1_trace > 1)) invalidSpool(path_);
    di1_trace_ = header->di1_trace != 0;
  }

  // Reads the next record whole; false at the end, where ignoredBytes() tells what lies past
  // the last record read.
  bool next(SpoolRecord& record) {
    const uint64_t record_start = spool_.position();
    SpoolRecordHeader header;
    if (!spool_.readRecordHeader(header)) {
      ignored_bytes_ = spool_.size() - record_start;
      return false;
    }
    if (left_behind_) {
      if (!header.asWritten()) invalidSpool(path_);
      if (!spool_.holds(header.frames, header.frameBytes())) {
        ignored_bytes_ = spool_.size() - record_start;
        return false;
      }
    }
    record.index = header.index;
    record.frames = header.frames;
    record.two_channels = header.twoChannels();
    record.has_di1 = header.withDi1();
    if (header.frames == 0) return true;
    spool_.readDoubles(record.ch1, header.frames, "Cannot read CH1 data from CSV spool: ");
    if (record.two_channels) spool_.readDoubles(record.ch2, header.frames, "Cannot read CH2 data from CSV spool: ");
    if (record.has_di1) spool_.readBytes(record.di1, header.frames, "Cannot read DI1 trace from CSV spool: ");
    return true;
  }

  // The file header's channel count and DI1 trace flag.
  int32_t channels() const { return channels_; }
  bool di1Trace() const { return di1_trace_; }
  uint64_t ignoredBytes() const { return ignored_bytes_; }
  // The bytes read so far, of size() in all.
  uint64_t position() const { return spool_.position(); }
  uint64_t size() const { return spool_.size(); }

 private:
  const std::string& path_;
  bool left_behind_;
  SpoolReader spool_;
  int32_t channels_ = 0;
  bool di1_trace_ = false;
  uint64_t ignored_bytes_ = 0;
};

// The CSV rows of the records, in order, with the global frame index running across them. A
// time is counted up as digits while the frame period is a whole number of nanoseconds and the
// times are exact that way (FrameTimeText), else divided and formatted.
class CsvRows {
 public:
  CsvRows(double frame_rate, bool file_di1)
      : frame_rate_(frame_rate), step_ns_(wholeNanosecondsPerFrame(frame_rate)), file_di1_(file_di1) {}

  // The rows written so far, which is also the next row's global frame index.
  uint64_t count() const { return global_frame_; }

  void write(ChunkedWriter& text, const SpoolRecord& record) {
    const uint64_t frames = record.frames;
    const bool two_channels = record.two_channels;
    const bool record_di1 = record.has_di1;
    const bool di1_column = record_di1 || file_di1_;
    char index_text[kIndexBlock];
    char* const index_end = putInteger(index_text, record.index);
    *index_end = ',';
    const auto index_length = static_cast<std::size_t>(index_end + 1 - index_text);
    DecimalCounter frame_text(0, ',');
    DecimalCounter global_text(global_frame_, ',');
    const bool exact_times = FrameTimeText::exactUpTo(global_frame_ + frames, step_ns_);
    FrameTimeText time_text(global_frame_, step_ns_);
    FrameTimeText packet_time_text(0, step_ns_);
    char* out = text.room(kMaxRowChars);
    for (uint64_t j = 0; j < frames; ++j) {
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
        out = writeFixed9(out, static_cast<double>(global_frame_) / frame_rate_);
        *out++ = ',';
        out = writeFixed9(out, static_cast<double>(j) / frame_rate_);
      }
      *out++ = ',';
      out = writeFixed9(out, record.ch1[j]);
      if (two_channels) {
        *out++ = ',';
        out = writeFixed9(out, record.ch2[j]);
      }
      if (di1_column) {
        *out++ = ',';
        const uint8_t level = record_di1 ? record.di1[j] : 0;
        if (level < 10) {
          *out++ = static_cast<char>('0' + level);
        } else {
          out = putInteger(out, level);
        }
      }
      *out++ = '\n';
      frame_text.increment();
      global_text.increment();
      ++global_frame_;
      out = text.room(out, kMaxRowChars);
    }
    text.commit(out);
  }

 private:
  double frame_rate_;
  uint64_t step_ns_;
  bool file_di1_;
  uint64_t global_frame_ = 0;
};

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
  ProgressLine progress(std::cerr, platform::standardErrorIsTerminal(), platform::monotonicMilliseconds);
  SpoolWalk spool(spool_path, source);

  // A spool left behind may sit beside a CSV that another conversion or the user made: that one
  // is held for this process alone and must be empty (a replaced one always is).
  platform::OutputFile csv(csv_path, source == SpoolSource::left_behind ? platform::OutputFile::Mode::exclusive
                                                                        : platform::OutputFile::Mode::replace);
  if (!csv.isOpen()) throw std::runtime_error("Cannot open CSV for final writing: " + csv_path);
  if (csv.size() != 0) throw std::runtime_error("CSV exists and is not empty: " + csv_path);
  UnfinishedCsv unfinished(csv, csv_path);
  const auto writeFailed = [&csv_path] { return std::runtime_error("Cannot write final CSV: " + csv_path); };

  CsvRows rows(frame_rate, spool.di1Trace());
  bool converting = true;
  ChunkedWriter text(kWriteChunk, kMaxRowChars, [&](const char* data, std::size_t size) {
    if (!csv.write(data, size)) throw writeFailed();
    // Asked after each whole piece, so that the rows never pay for it; not after the rest.
    if (converting && progress.due())
      progress.show(csvProgressText(spool.position(), spool.size(), rows.count(), csv.size(), progress.elapsedMs()));
  });
  SpoolRecord record;
  bool more = spool.next(record);
  // The columns of the first record, or of the file header when the spool holds none.
  const std::string header = more ? columnHeader(record.two_channels, record.has_di1 || spool.di1Trace())
                                  : columnHeader(spool.channels() >= 2, spool.di1Trace());
  text.sputn(header.data(), static_cast<std::streamsize>(header.size()));
  FinalCsvResult result;
  for (; more; more = spool.next(record)) {
    ++result.packets;
    result.frames_per_channel += record.frames;
    result.last_packet_index = record.index;
    rows.write(text, record);
  }
  result.ignored_bytes = spool.ignoredBytes();
  converting = false;
  text.flush();
  // What is reported written must survive a power loss right after the run: only a CSV on
  // stable storage may replace the spool, still the only whole copy of the packets.
  if (!csv.sync() || !csv.close()) throw writeFailed();
  unfinished.finished();
  return result;
}

void writeFinalCsv(const OutputFiles& files, double frame_rate) {
  const std::string spool_path = SpoolFile::pathFor(files);
  writeFinalCsv(spool_path, files.csv_path, frame_rate, SpoolSource::this_run);
  std::error_code ignored;
  std::filesystem::remove(spool_path, ignored);
}

