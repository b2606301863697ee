// writeFinalCsv on any spool file, from either source: the CSV of any input is the CSV of its
// longest valid prefix (the file header and the whole records before the first cut or damaged
// one), which converts without a warning and holds the rows printf writes for those records;
// what lies past the prefix is named by the one warning it calls for, and an input whose prefix
// holds no record where that is an error ends with the message of its first part. Nothing is
// sized by a frame count the file cannot hold (fuzz/run caps single allocations with
// -malloc_limit_mb).
#include <algorithm>
#include <bit>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "fuzz_check.h"
#include "packet_output/final_csv.h"
#include "record/spool_file.h"

namespace {

// Builds the number from the last byte down, so the result does not depend on the host's byte
// order: bytes 01 02 give 2 * 256 + 1 = 513. The test comes before the decrement, which lets the
// unsigned index reach 0 without wrapping. At most 8 bytes fit.
uint64_t littleEndian(const uint8_t* in, std::size_t bytes) {
  uint64_t value = 0;
  for (std::size_t i = bytes; i-- > 0;) value = (value << 8) | in[i];
  return value;
}

// The input walked on its own, record by record, as the reader's rules have it.
struct Walk {
  bool valid_header = false;
  std::size_t prefix = 0;  // bytes of the file header and the whole records
  uint64_t packets = 0;
  uint64_t frames = 0;
  uint64_t last_index = 0;
  bool damaged = false;             // what follows the prefix is damage, not a cut record
  std::string short_block;          // the block a record cut in its blocks misses first
};

Walk walk(const uint8_t* data, std::size_t size) {
  Walk w;
  if (size < 16 || std::memcmp(data, "SCVL", 4) != 0 || littleEndian(data + 4, 4) != 2) return w;
  const uint64_t channels = littleEndian(data + 8, 4);
  if ((channels != 1 && channels != 2) || littleEndian(data + 12, 4) > 1) return w;
  w.valid_header = true;
  std::size_t at = 16;
  for (;;) {
    w.prefix = at;
    if (size - at < 32) return w;
    const uint8_t* header = data + at;
    const uint64_t index = littleEndian(header, 8);
    const uint64_t record_channels = littleEndian(header + 8, 8);
    const uint64_t frames = littleEndian(header + 16, 8);
    const uint64_t di1 = littleEndian(header + 24, 8);
    const bool as_written = (record_channels == 1 || record_channels == 2) && di1 <= 1 &&
                            (w.packets == 0 || index == w.last_index + 1);
    if (!as_written) {
      w.damaged = std::any_of(data + at, data + size, [](uint8_t byte) { return byte != 0; });
      return w;
    }
    std::size_t rest = size - at - 32;
    if (frames > rest / 8) {
      w.short_block = "Cannot read CH1 data from CSV spool: ";
      return w;
    }
    rest -= frames * 8;
    if (record_channels == 2) {
      if (frames > rest / 8) {
        w.short_block = "Cannot read CH2 data from CSV spool: ";
        return w;
      }
      rest -= frames * 8;
    }
    if (di1 == 1 && frames > rest) {
      w.short_block = "Cannot read DI1 trace from CSV spool: ";
      return w;
    }
    at += 32 + frames * (record_channels * 8 + di1);
    ++w.packets;
    w.frames += frames;
    w.last_index = index;
  }
}

// The message a conversion from this source must end with; empty when it must finish.
std::string expectedFailure(const Walk& w, SpoolSource source) {
  if (!w.valid_header || (w.packets == 0 && w.damaged)) return "Invalid CSV spool format: ";
  if (w.packets == 0 && source == SpoolSource::this_run) return w.short_block;
  return "";
}

std::string expectedWarning(const Walk& w, std::size_t size) {
  const std::string ignored = std::to_string(size - w.prefix);
  if (w.prefix == size) return "";
  if (w.damaged)
    return "Warning: spool damaged after packet " + std::to_string(w.last_index) + " at byte " +
           std::to_string(w.prefix) + "; " + ignored + " byte(s) ignored\n";
  return "Warning: last spool record is cut short; " + ignored + " byte(s) after packet " +
         std::to_string(w.last_index) + " ignored\n";
}

std::string columnHeader(bool two_channels, bool di1) {
  return std::string("packet_index,frame_index,global_frame_index,time_s,packet_time_s,ch1_v") +
         (two_channels ? ",ch2_v" : "") + (di1 ? ",di1" : "") + "\n";
}

// The longest finite double has 309 digits before the point; with comma, sign, point and nine
// decimals that makes 321 characters, so the buffer never truncates.
void appendFixed9(std::string& text, double value) {
  char number[400];
  const int length = std::snprintf(number, sizeof number, ",%.9f", value);
  text.append(number, static_cast<std::size_t>(length));
}

double doubleAt(const uint8_t* in) { return std::bit_cast<double>(littleEndian(in, 8)); }

// The rows of a file of whole records, written on their own with printf.
std::string printfCsv(const uint8_t* data, std::size_t size, double frame_rate) {
  const bool file_di1 = littleEndian(data + 12, 4) != 0;
  if (size == 16) return columnHeader(littleEndian(data + 8, 4) == 2, file_di1);
  std::string csv = columnHeader(littleEndian(data + 24, 8) == 2, littleEndian(data + 40, 8) == 1 || file_di1);
  uint64_t global_frame = 0;
  for (std::size_t at = 16; at < size;) {
    const uint8_t* header = data + at;
    const uint64_t index = littleEndian(header, 8);
    const bool two_channels = littleEndian(header + 8, 8) == 2;
    const uint64_t frames = littleEndian(header + 16, 8);
    const bool di1 = littleEndian(header + 24, 8) == 1;
    const uint8_t* ch1 = header + 32;
    const uint8_t* ch2 = ch1 + frames * 8;
    const uint8_t* levels = ch2 + (two_channels ? frames * 8 : 0);
    at = static_cast<std::size_t>(levels + (di1 ? frames : 0) - data);
    for (uint64_t j = 0; j < frames; ++j, ++global_frame) {
      csv += std::to_string(index) + "," + std::to_string(j) + "," + std::to_string(global_frame);
      appendFixed9(csv, static_cast<double>(global_frame) / frame_rate);
      appendFixed9(csv, static_cast<double>(j) / frame_rate);
      appendFixed9(csv, doubleAt(ch1 + 8 * j));
      if (two_channels) appendFixed9(csv, doubleAt(ch2 + 8 * j));
      if (di1 || file_di1) csv += "," + std::to_string(di1 ? levels[j] : 0);
      csv += "\n";
    }
  }
  return csv;
}

// The directory is made once per process, on first use. mkdtemp replaces the X characters in
// place, so `pattern` holds the real name afterwards.
const std::filesystem::path& scratchDir() {
  static const std::filesystem::path dir = [] {
    const std::filesystem::path shm = "/dev/shm";
    std::filesystem::path base = std::filesystem::exists(shm) ? shm : std::filesystem::temp_directory_path();
    std::string pattern = (base / "spool_fuzz_XXXXXX").string();
    FUZZ_CHECK(mkdtemp(pattern.data()) != nullptr);
    return std::filesystem::path(pattern);
  }();
  return dir;
}

void writeBytes(const std::string& path, const uint8_t* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  FUZZ_CHECK(static_cast<bool>(out));
}

std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void expectSameCsv(const std::string& got, const std::string& expected, const char* what, double frame_rate) {
  if (got == expected) return;
  const std::size_t at = static_cast<std::size_t>(
      std::mismatch(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(std::min(got.size(), expected.size())),
                    expected.begin()).first - got.begin());
  std::fprintf(stderr, "CSV differs from %s at byte %zu (frame rate %g):\n  written  [%s]\n  expected [%s]\n", what, at,
               frame_rate, got.substr(at, 80).c_str(), expected.substr(at, 80).c_str());
  std::abort();
}

// Standard error of the calls in its lifetime, for the warning the run's conversion prints.
class CapturedErrors {
 public:
  CapturedErrors() : saved_(std::cerr.rdbuf(text_.rdbuf())) {}
  ~CapturedErrors() { std::cerr.rdbuf(saved_); }
  std::string text() const { return text_.str(); }

 private:
  std::ostringstream text_;
  std::streambuf* saved_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const OutputFiles files{(scratchDir() / "fuzz.csv").string(), "", "", ""};
  const std::string spool_path = SpoolFile::pathFor(files);
  const std::string recovered_csv = (scratchDir() / "recovered.csv").string();
  // Rates whose frame period is a whole number of nanoseconds and rates whose period is not.
  constexpr double frame_rates[] = {62500.0, 125000.0, 1000000.0, 44100.0, 3.0, 0.5};
  const double frame_rate = frame_rates[size % std::size(frame_rates)];
  const Walk w = walk(data, size);
  const std::string prefix_csv = w.valid_header ? printfCsv(data, w.prefix, frame_rate) : "";

  // The run's own conversion, which prints its warning and deletes the spool.
  writeBytes(spool_path, data, size);
  const std::string run_failure = expectedFailure(w, SpoolSource::this_run);
  try {
    const CapturedErrors errors;
    writeFinalCsv(files, frame_rate);
    FUZZ_CHECK(run_failure.empty());
    FUZZ_CHECK(errors.text() == expectedWarning(w, size));
    FUZZ_CHECK(!std::filesystem::exists(spool_path));
    expectSameCsv(readBytes(files.csv_path), prefix_csv, "printf's rows of the valid prefix", frame_rate);
  } catch (const std::runtime_error& error) {
    if (error.what() != run_failure + spool_path) unexpectedMessage(error.what());
    // A spool that could not be converted is kept for another try.
    FUZZ_CHECK(std::filesystem::exists(spool_path));
  }

  // The same bytes left behind, and then their valid prefix alone: the same CSV, and all of the
  // prefix taken.
  std::error_code ignored;
  std::filesystem::remove(recovered_csv, ignored);
  writeBytes(spool_path, data, size);
  const std::string recovery_failure = expectedFailure(w, SpoolSource::left_behind);
  try {
    const FinalCsvResult result = writeFinalCsv(spool_path, recovered_csv, frame_rate, SpoolSource::left_behind);
    FUZZ_CHECK(recovery_failure.empty());
    FUZZ_CHECK(result.packets == w.packets && result.frames_per_channel == w.frames &&
               result.last_packet_index == w.last_index);
    FUZZ_CHECK(result.records_end == w.prefix && result.ignored_bytes == size - w.prefix);
    FUZZ_CHECK(result.damaged == w.damaged);
    const std::string csv = readBytes(recovered_csv);
    expectSameCsv(csv, prefix_csv, "printf's rows of the valid prefix", frame_rate);

    std::filesystem::remove(recovered_csv, ignored);
    writeBytes(spool_path, data, w.prefix);
    const FinalCsvResult whole = writeFinalCsv(spool_path, recovered_csv, frame_rate, SpoolSource::left_behind);
    FUZZ_CHECK(whole.packets == w.packets && whole.ignored_bytes == 0 && !whole.damaged);
    expectSameCsv(readBytes(recovered_csv), csv, "the valid prefix's CSV", frame_rate);
  } catch (const std::runtime_error& error) {
    if (error.what() != recovery_failure + spool_path) unexpectedMessage(error.what());
    FUZZ_CHECK(!std::filesystem::exists(recovered_csv));
  }
  std::filesystem::remove(spool_path, ignored);
  std::filesystem::remove(files.csv_path, ignored);
  std::filesystem::remove(recovered_csv, ignored);
  return 0;
}
