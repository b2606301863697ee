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
#include "packet_output/nanosecond_digits.h"
#include "platform/monotonic_clock.h"
#include "platform/output_file.h"
#include "platform/terminal.h"
#include "record/spool_file.h"
#include "record/spool_format.h"
#include "record/spool_reader.h"
#include "shared/fixed_decimal.h"
#include "shared/progress_line.h"

namespace {

// Longest row: four integers and four nine-decimal numbers with their separators.
constexpr std::size_t kMaxRowChars = 4 * 21 + 4 * (fixed9MaxChars + 1) + 2;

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

// n / frame_rate written with nine decimals, for n counting up from a start, when a frame
// period is a whole number of nanoseconds. The quotient then lies within 2^-53 of its own
// value of a multiple of 1e-9, so below 2^22 s (far less than half a nanosecond off) it
// rounds to exactly that multiple: the text is the nanosecond count, counted up as digits.
class FrameTimeText {
 public:
  FrameTimeText(uint64_t start, uint64_t step_ns)
      : seconds_(start * step_ns / 1000000000, '.'),
        decimals_(static_cast<uint32_t>(start * step_ns % 1000000000), static_cast<uint32_t>(step_ns % 1000000000)),
        step_seconds_(step_ns / 1000000000) {}

  // Whether every value from start up to end frames lies in the range where the text is exact.
  static bool exactUpTo(uint64_t end, uint64_t step_ns) {
    constexpr uint64_t limit_ns = (uint64_t{1} << 22) * 1000000000;
    return step_ns != 0 && end <= limit_ns / step_ns;
  }

  char* write(char* out) const { return decimals_.write(seconds_.write(out)); }

  void advance() {
    const bool carry = decimals_.advance();
    if (carry || step_seconds_ != 0) [[unlikely]] {
      for (uint64_t i = 0; i < step_seconds_ + (carry ? 1 : 0); ++i) seconds_.increment();
    }
  }

 private:
  DecimalCounter seconds_;
  NanosecondDigits decimals_;
  uint64_t step_seconds_;
};

// Rows are written in pieces of exactly this size, the rest of a row waiting for the next
// piece: text still in the cache when the system copies it costs far less than one
// packet-sized write, and writes that start and end on page boundaries spare the file system
// a second visit to the pages they share. The bytes are the same.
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

[[noreturn]] void invalidSpool(const std::string& spool_path) {
  throw std::runtime_error("Invalid CSV spool format: " + spool_path);
}

}  // namespace

FinalCsvResult writeFinalCsv(const std::string& spool_path, const std::string& csv_path, double frame_rate,
                             SpoolSource source) {
  const bool left_behind = source == SpoolSource::left_behind;
  ProgressLine progress(std::cerr, platform::standardErrorIsTerminal(), platform::monotonicMilliseconds);
  SpoolReader spool(spool_path);
  const std::optional<SpoolFileHeader> file_header = spool.readFileHeader();
  if (!file_header) invalidSpool(spool_path);
  const int32_t file_channels = file_header->channel_count;
  const uint32_t file_di1_flag = file_header->di1_trace;
  if (left_behind && ((file_channels != 1 && file_channels != 2) || file_di1_flag > 1)) invalidSpool(spool_path);
  const bool file_di1 = file_di1_flag != 0;

  // A spool left behind may sit beside a CSV that another conversion or the user made: that one
  // is held for this process alone and must be empty (a replaced one always is).
  platform::OutputFile csv(csv_path,
                           left_behind ? platform::OutputFile::Mode::exclusive : platform::OutputFile::Mode::replace);
  if (!csv.isOpen()) throw std::runtime_error("Cannot open CSV for final writing: " + csv_path);
  if (csv.size() != 0) throw std::runtime_error("CSV exists and is not empty: " + csv_path);
  UnfinishedCsv unfinished(csv, csv_path);
  const auto writeFailed = [&csv_path] { return std::runtime_error("Cannot write final CSV: " + csv_path); };

  FinalCsvResult result;
  const uint64_t step_ns = wholeNanosecondsPerFrame(frame_rate);
  uint64_t global_frame = 0;
  bool header_written = false;
  std::vector<double> ch1, ch2;
  std::vector<uint8_t> di1;
  std::vector<char> text(kWriteChunk + kMaxRowChars);  // rows not yet written
  std::size_t used = 0;
  SpoolRecordHeader record;
  for (;;) {
    const uint64_t record_start = spool.position();
    if (!spool.readRecordHeader(record)) {
      result.ignored_bytes = spool.size() - record_start;
      break;
    }
    const uint64_t index = record.index;
    const uint64_t frames = record.frames;
    if (left_behind) {
      if (!record.asWritten()) invalidSpool(spool_path);
      if (!spool.holds(frames, record.frameBytes())) {
        result.ignored_bytes = spool.size() - record_start;
        break;
      }
    }
    const bool two_channels = record.twoChannels();
    const bool record_di1 = record.withDi1();
    const bool di1_column = record_di1 || file_di1;
    ++result.packets;
    result.frames_per_channel += frames;
    result.last_packet_index = index;
    if (!header_written) {
      const std::string header = columnHeader(two_channels, di1_column);
      std::memcpy(text.data(), header.data(), header.size());  // the first text of all
      used = header.size();
      header_written = true;
    }
    if (frames == 0) continue;
    spool.readDoubles(ch1, frames, "Cannot read CH1 data from CSV spool: ");
    if (two_channels) spool.readDoubles(ch2, frames, "Cannot read CH2 data from CSV spool: ");
    if (record_di1) spool.readBytes(di1, frames, "Cannot read DI1 trace from CSV spool: ");

    char index_text[24];
    char* const index_end = putInteger(index_text, index);
    *index_end = ',';
    const auto index_length = static_cast<std::size_t>(index_end + 1 - index_text);
    DecimalCounter frame_text(0, ',');
    DecimalCounter global_text(global_frame, ',');
    const bool exact_times = FrameTimeText::exactUpTo(global_frame + frames, step_ns);
    FrameTimeText time_text(global_frame, step_ns);
    FrameTimeText packet_time_text(0, step_ns);
    char* const begin = text.data();
    char* const piece_end = begin + kWriteChunk;
    char* out = begin + used;
    for (uint64_t j = 0; j < frames; ++j, ++global_frame) {
      if (out >= piece_end) {
        if (!csv.write(begin, kWriteChunk)) throw writeFailed();
        // Asked once a piece, so that the rows never pay for it.
        if (progress.due())
          progress.show(csvProgressText(spool.position(), spool.size(), global_frame, csv.size(), progress.elapsedMs()));
        const auto rest = static_cast<std::size_t>(out - piece_end);  // less than a row
        std::memcpy(begin, piece_end, rest);
        out = begin + rest;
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
        out = writeFixed9(out, static_cast<double>(global_frame) / frame_rate);
        *out++ = ',';
        out = writeFixed9(out, static_cast<double>(j) / frame_rate);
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
    used = static_cast<std::size_t>(out - begin);
  }
  if (!header_written) {
    const std::string header = columnHeader(file_channels >= 2, file_di1);
    std::memcpy(text.data(), header.data(), header.size());
    used = header.size();
  }
  // What is reported written must survive a power loss right after the run: only a CSV on
  // stable storage may replace the spool, still the only whole copy of the packets.
  if (!csv.write(text.data(), used) || !csv.sync() || !csv.close()) throw writeFailed();
  unfinished.finished();
  return result;
}

void writeFinalCsv(const OutputFiles& files, double frame_rate) {
  const std::string spool_path = SpoolFile::pathFor(files);
  writeFinalCsv(spool_path, files.csv_path, frame_rate, SpoolSource::this_run);
  std::error_code ignored;
  std::filesystem::remove(spool_path, ignored);
}

