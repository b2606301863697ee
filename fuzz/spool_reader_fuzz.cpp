// writeFinalCsv on any spool file: it converts the whole file into the rows printf would write
// for it, or ends with the one message the first damaged part calls for, and sizes nothing by a
// frame count the file cannot hold (fuzz/run caps single allocations with -malloc_limit_mb).
#include <algorithm>
#include <bit>
#include <iterator>
#include <filesystem>
#include <fstream>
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

// The failure text lacks the spool path, which the caller appends before comparing.
struct Expected {
  std::string failure;  // empty: the conversion finishes
  std::string csv;      // then its text
};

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

// The layout walked and the rows written on their own, record by record, with printf.
Expected expectedOutcome(const uint8_t* data, std::size_t size, double frame_rate) {
  Expected expected;
  // The size test must come first: it keeps the comparisons after it, and the header reads below,
  // inside the input.
  if (size < 16 || std::memcmp(data, "SCVL", 4) != 0 || littleEndian(data + 4, 4) != 2) {
    expected.failure = "Invalid CSV spool format: ";
    return expected;
  }
  // The count is signed here, so FFFFFFFF is -1 and means one channel. The count in each record is
  // compared unsigned, where all bits set means two.
  const bool file_two_channels = static_cast<int32_t>(littleEndian(data + 8, 4)) >= 2;
  const bool file_di1 = littleEndian(data + 12, 4) != 0;
  uint64_t global_frame = 0;
  bool header_written = false;
  std::size_t at = 16;
  // `at` never passes `size`, so the subtraction cannot wrap. A tail shorter than a record header
  // ends the walk without a failure.
  while (size - at >= 32) {
    const uint8_t* header = data + at;
    const uint64_t index = littleEndian(header, 8);
    const bool two_channels = littleEndian(header + 8, 8) >= 2;
    const uint64_t frames = littleEndian(header + 16, 8);
    const bool di1 = littleEndian(header + 24, 8) != 0;
    // The first record fixes the columns, even if it has no frames; later records only shape their
    // own rows.
    if (!header_written) expected.csv += columnHeader(two_channels, di1 || file_di1);
    header_written = true;
    at += 32;
    if (frames == 0) continue;
    // Dividing the room left avoids frames * 8, which wraps to 0 for 2^61 frames. With 20 bytes
    // left, 2 frames fit and 3 fail. A failure drops the rows gathered so far.
    if (frames > (size - at) / 8) return {"Cannot read CH1 data from CSV spool: ", ""};
    const uint8_t* ch1 = data + at;
    at += frames * 8;
    const uint8_t* ch2 = data + at;
    if (two_channels) {
      if (frames > (size - at) / 8) return {"Cannot read CH2 data from CSV spool: ", ""};
      at += frames * 8;
    }
    const uint8_t* levels = data + at;
    if (di1) {
      if (frames > size - at) return {"Cannot read DI1 trace from CSV spool: ", ""};
      at += frames;
    }
    // j restarts with each record while global_frame runs on: after a record of 3 frames, the next
    // one starts at j = 0 and global_frame = 3.
    for (uint64_t j = 0; j < frames; ++j, ++global_frame) {
      expected.csv += std::to_string(index) + "," + std::to_string(j) + "," + std::to_string(global_frame);
      appendFixed9(expected.csv, static_cast<double>(global_frame) / frame_rate);
      appendFixed9(expected.csv, static_cast<double>(j) / frame_rate);
      appendFixed9(expected.csv, doubleAt(ch1 + 8 * j));
      if (two_channels) appendFixed9(expected.csv, doubleAt(ch2 + 8 * j));
      // When the file header announces DI1 but this record has no trace, a 0 fills the column.
      if (di1 || file_di1) expected.csv += "," + std::to_string(di1 ? levels[j] : 0);
      expected.csv += "\n";
    }
  }
  if (!header_written) expected.csv = columnHeader(file_two_channels, file_di1);
  return expected;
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const OutputFiles files{(scratchDir() / "fuzz.csv").string(), "", "", ""};
  const std::string spool_path = SpoolFile::pathFor(files);
  {
    // The enclosing block closes the stream, so the bytes reach the file before writeFinalCsv
    // opens it.
    std::ofstream spool(spool_path, std::ios::binary | std::ios::trunc);
    spool.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    FUZZ_CHECK(static_cast<bool>(spool));
  }
  // Rates whose frame period is a whole number of nanoseconds and rates whose period is not.
  constexpr double frame_rates[] = {62500.0, 125000.0, 1000000.0, 44100.0, 3.0, 0.5};
  // Derived from the input alone, so a saved input replays with the same rate: 20 bytes give 20 %
  // 6 = 2, the rate 1000000.
  const double frame_rate = frame_rates[size % std::size(frame_rates)];
  const Expected expected = expectedOutcome(data, size, frame_rate);
  try {
    writeFinalCsv(files, frame_rate);
    FUZZ_CHECK(expected.failure.empty());
    FUZZ_CHECK(!std::filesystem::exists(spool_path));
    std::ifstream csv(files.csv_path, std::ios::binary);
    std::ostringstream text;
    text << csv.rdbuf();
    if (text.str() != expected.csv) {
      const std::string& got = text.str();
      // The search stops at the shorter text. If one is a prefix of the other, `at` is the shorter
      // length, which substr still accepts.
      const std::size_t at = static_cast<std::size_t>(
          std::mismatch(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(std::min(got.size(), expected.csv.size())),
                        expected.csv.begin()).first - got.begin());
      std::fprintf(stderr, "CSV differs at byte %zu (frame rate %g):\n  written [%s]\n  printf  [%s]\n", at, frame_rate,
                   got.substr(at, 80).c_str(), expected.csv.substr(at, 80).c_str());
      std::abort();
    }
  } catch (const std::runtime_error& error) {
    if (error.what() != expected.failure + spool_path) unexpectedMessage(error.what());
    // A spool that could not be converted is kept for another try.
    FUZZ_CHECK(std::filesystem::exists(spool_path));
  }
  std::error_code ignored;
  // Either file may be absent by now; the error_code form reports trouble without throwing, and
  // the next input starts from a clean directory.
  std::filesystem::remove(spool_path, ignored);
  std::filesystem::remove(files.csv_path, ignored);
  return 0;
}
