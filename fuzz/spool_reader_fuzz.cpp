// writeFinalCsv on any spool file: it converts the whole file, or ends with the one message
// the first damaged part calls for, and sizes nothing by a frame count the file cannot hold
// (fuzz/run caps single allocations with -malloc_limit_mb).
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "fuzz_check.h"
#include "packet_output/final_csv.h"
#include "packet_output/spool_file.h"

namespace {

uint64_t littleEndian(const uint8_t* in, std::size_t bytes) {
  uint64_t value = 0;
  for (std::size_t i = bytes; i-- > 0;) value = (value << 8) | in[i];
  return value;
}

struct Expected {
  std::string failure;  // empty: the conversion finishes
  uint64_t rows = 0;
};

// The layout walked on its own, record by record, to know what the reader must say.
Expected expectedOutcome(const uint8_t* data, std::size_t size) {
  Expected expected;
  if (size < 16 || std::memcmp(data, "SCVL", 4) != 0 || littleEndian(data + 4, 4) != 2) {
    expected.failure = "Invalid CSV spool format: ";
    return expected;
  }
  std::size_t at = 16;
  while (size - at >= 32) {
    const uint8_t* header = data + at;
    const uint64_t frames = littleEndian(header + 16, 8);
    const bool two_channels = littleEndian(header + 8, 8) >= 2;
    const bool di1 = littleEndian(header + 24, 8) != 0;
    at += 32;
    if (frames == 0) continue;
    const uint64_t left = size - at;
    if (frames > left / 8) return {"Cannot read CH1 data from CSV spool: ", 0};
    at += frames * 8;
    if (two_channels) {
      if (frames > (size - at) / 8) return {"Cannot read CH2 data from CSV spool: ", 0};
      at += frames * 8;
    }
    if (di1) {
      if (frames > size - at) return {"Cannot read DI1 trace from CSV spool: ", 0};
      at += frames;
    }
    expected.rows += frames;
  }
  return expected;
}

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
    std::ofstream spool(spool_path, std::ios::binary | std::ios::trunc);
    spool.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    FUZZ_CHECK(static_cast<bool>(spool));
  }
  const Expected expected = expectedOutcome(data, size);
  try {
    writeFinalCsv(files, 62500.0);
    FUZZ_CHECK(expected.failure.empty());
    FUZZ_CHECK(!std::filesystem::exists(spool_path));
    std::ifstream csv(files.csv_path, std::ios::binary);
    std::ostringstream text;
    text << csv.rdbuf();
    const std::string rows = text.str();
    FUZZ_CHECK(rows.starts_with("packet_index,frame_index,global_frame_index,time_s,packet_time_s,ch1_v"));
    FUZZ_CHECK(static_cast<uint64_t>(std::count(rows.begin(), rows.end(), '\n')) == expected.rows + 1);
  } catch (const std::runtime_error& error) {
    if (error.what() != expected.failure + spool_path) unexpectedMessage(error.what());
    // A spool that could not be converted is kept for another try.
    FUZZ_CHECK(std::filesystem::exists(spool_path));
  }
  std::error_code ignored;
  std::filesystem::remove(spool_path, ignored);
  std::filesystem::remove(files.csv_path, ignored);
  return 0;
}
