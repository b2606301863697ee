// The final CSV cut into pieces and formatted on a pool of threads: for every worker count the
// bytes printf's rows give, whatever the records' lengths against a piece's; a damaged spool or
// a failing write ends it with the message, and at the byte, that one thread reading and
// writing in turn would.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "packet_output/csv_piece.h"
#include "packet_output/final_csv.h"
#include "support/file_size_limit.h"
#include "support/scratch_dir.h"
#include "support/spool_bytes.h"
#include "support/thread_count.h"

namespace {

using namespace spool_bytes;

constexpr uint64_t kPiece = kCsvPieceRows;
constexpr unsigned kWorkerCounts[] = {1, 2, 3, 8};

struct Record {
  uint64_t index = 0;
  bool two_channels = false;
  bool di1 = false;
  std::vector<double> ch1;
  std::vector<double> ch2;
  std::vector<uint8_t> levels;
};

struct Spool {
  uint32_t channels = 2;
  bool di1 = false;  // the file header's flag
  std::vector<Record> records;
};

// Records of these lengths, with volts, small volts and DI1 levels from a fixed seed; a damaged
// trace byte is written as the number it holds. scale makes long rows.
Spool makeSpool(uint32_t channels, bool trace, const std::vector<uint64_t>& lengths, double scale = 1.0,
                bool file_di1 = false) {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> volts(-10.5, 10.5);
  Spool spool{channels, trace || file_di1, {}};
  uint64_t index = 1;
  for (uint64_t frames : lengths) {
    Record record{index++, channels == 2, trace, {}, {}, {}};
    for (uint64_t j = 0; j < frames; ++j) {
      record.ch1.push_back(volts(random) * scale);
      if (record.two_channels) record.ch2.push_back(volts(random) * 1e-3);
      if (trace) record.levels.push_back(static_cast<uint8_t>(j % 97 == 5 ? 200 + j % 50 : (j / 3) % 2));
    }
    spool.records.push_back(std::move(record));
  }
  return spool;
}

std::string recordBytes(const Record& record) {
  std::string bytes = recordHeader(record.index, record.two_channels ? 2 : 1, record.ch1.size(), record.di1 ? 1 : 0);
  for (double value : record.ch1) bytes += leDouble(value);
  for (double value : record.ch2) bytes += leDouble(value);
  for (uint8_t level : record.levels) bytes += static_cast<char>(level);
  return bytes;
}

std::string spoolBytes(const Spool& spool) {
  std::string bytes = fileHeader(spool.channels, spool.di1 ? 1 : 0);
  for (const Record& record : spool.records) bytes += recordBytes(record);
  return bytes;
}

std::string printfCsv(const Spool& spool, double frame_rate) {
  const bool two_channels = spool.records.empty() ? spool.channels >= 2 : spool.records.front().two_channels;
  const bool di1_column = spool.di1 || (!spool.records.empty() && spool.records.front().di1);
  std::string text = "packet_index,frame_index,global_frame_index,time_s,packet_time_s,ch1_v";
  if (two_channels) text += ",ch2_v";
  if (di1_column) text += ",di1";
  text += "\n";
  uint64_t g = 0;
  char row[1024];
  for (const Record& record : spool.records) {
    for (std::size_t j = 0; j < record.ch1.size(); ++j, ++g) {
      int n = std::snprintf(row, sizeof row, "%llu,%llu,%llu,%.9f,%.9f,%.9f", static_cast<unsigned long long>(record.index),
                            static_cast<unsigned long long>(j), static_cast<unsigned long long>(g),
                            static_cast<double>(g) / frame_rate, static_cast<double>(j) / frame_rate, record.ch1[j]);
      text.append(row, static_cast<std::size_t>(n));
      if (record.two_channels) {
        n = std::snprintf(row, sizeof row, ",%.9f", record.ch2[j]);
        text.append(row, static_cast<std::size_t>(n));
      }
      if (record.di1 || spool.di1) {
        text += ',';
        text += std::to_string(record.di1 ? record.levels[j] : 0);
      }
      text += "\n";
    }
  }
  return text;
}

std::size_t firstDifference(const std::string& a, const std::string& b) {
  return static_cast<std::size_t>(std::mismatch(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(std::min(a.size(), b.size())),
                                                b.begin()).first - a.begin());
}

class PiecesTest : public testing::Test {
 protected:
  void writeSpool(const std::string& bytes) const { std::ofstream(spool_, std::ios::binary) << bytes; }
  // The message, or "" when the conversion finished.
  std::string convert(unsigned workers, SpoolSource source = SpoolSource::this_run, FinalCsvResult* result = nullptr,
                      double frame_rate = 62500.0) const {
    std::filesystem::remove(csv_);
    try {
      const FinalCsvResult converted = writeFinalCsv(spool_, csv_, frame_rate, source, workers);
      if (result != nullptr) *result = converted;
    } catch (const std::runtime_error& error) {
      return error.what();
    }
    return "";
  }

  ScratchDir dir_;
  std::string spool_ = dir_.file("s.bin");
  std::string csv_ = dir_.file("s.csv");
};

struct LayoutCase {
  const char* name;
  double frame_rate;
  Spool spool;
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class PiecesLayout : public PiecesTest, public testing::WithParamInterface<LayoutCase> {};

TEST_P(PiecesLayout, EveryWorkerCountWritesPrintfsRows) {
  const LayoutCase& c = GetParam();
  writeSpool(spoolBytes(c.spool));
  const std::string expected = printfCsv(c.spool, c.frame_rate);
  for (unsigned workers : kWorkerCounts) {
    SCOPED_TRACE(testing::Message() << workers << " worker(s)");
    FinalCsvResult result;
    ASSERT_EQ(convert(workers, SpoolSource::this_run, &result, c.frame_rate), "");
    const std::string csv = readText(csv_);
    EXPECT_EQ(csv.size(), expected.size());
    EXPECT_TRUE(csv == expected) << "first difference at byte " << firstDifference(csv, expected);
    EXPECT_EQ(result.packets, c.spool.records.size());
  }
}

std::vector<uint64_t> manySmallRecords() {
  std::vector<uint64_t> lengths;
  for (uint64_t i = 0; i < 4000; ++i) lengths.push_back(i % 4);  // a quarter of them empty
  return lengths;
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, PiecesLayout,
    testing::Values(
        // Records shorter than a piece, one piece taking several and cutting one in two.
        LayoutCase{"ShorterThanAPiece", 62500.0, makeSpool(2, true, {1, 9, 90, 900, 9000, 20000, 5000})},
        LayoutCase{"ExactlyAPiece", 125000.0, makeSpool(2, false, {kPiece, kPiece, kPiece})},
        // Each part of each block read from its own place in the file.
        LayoutCase{"AroundAPiece", 62500.0, makeSpool(1, true, {kPiece - 1, kPiece + 1, 2 * kPiece + 1, 1})},
        LayoutCase{"OneHugeRecord", 62500.0, makeSpool(2, true, {6 * kPiece + 123})},
        // More records than a piece takes, empty ones among them.
        LayoutCase{"ManySmallRecords", 1000.0, makeSpool(1, false, manySmallRecords())},
        LayoutCase{"InexactRate", 41666.666666666664, makeSpool(2, true, {3000, kPiece + 7, 40000})},
        LayoutCase{"ThirdOfAHertz", 1.0 / 3.0, makeSpool(1, false, {2 * kPiece + 3})},
        // The file header's DI1 flag fills the column with 0 for records without a trace.
        LayoutCase{"FileDi1WithoutTraces", 62500.0, makeSpool(2, false, {kPiece + 5, 10}, 1.0, true)},
        // Rows of hundreds of characters: a piece's text outgrows its first buffer.
        LayoutCase{"LongRows", 62500.0, makeSpool(1, false, {kPiece + 100}, 1e300)},
        LayoutCase{"NoRecords", 62500.0, makeSpool(2, true, {})}),
    [](const testing::TestParamInfo<LayoutCase>& case_info) { return std::string(case_info.param.name); });

struct DamageCase {
  const char* name;
  // Bytes of the damaged record's blocks kept: the CH1 block, then CH2, then DI1.
  uint64_t kept_bytes;
  const char* message;
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class PiecesDamage : public PiecesTest, public testing::WithParamInterface<DamageCase> {};

constexpr uint64_t kLongFrames = 3 * kPiece;

// The run's own spool whose one record, three pieces long, is cut short: the message is the
// block's where the file ends, though the pieces before that block's part reach read whole.
TEST_P(PiecesDamage, ACutRecordEndsWithItsBlocksMessage) {
  const DamageCase& c = GetParam();
  const Spool whole = makeSpool(2, true, {kLongFrames});
  const std::string bytes = spoolBytes(whole);
  const std::string cut = bytes.substr(0, bytes.size() - (kLongFrames * 17 - c.kept_bytes));
  writeSpool(cut);
  for (unsigned workers : kWorkerCounts) {
    SCOPED_TRACE(testing::Message() << workers << " worker(s)");
    EXPECT_EQ(convert(workers), c.message + spool_);
    EXPECT_FALSE(std::filesystem::exists(csv_)) << "a CSV cut short is removed";
    EXPECT_EQ(readText(spool_), cut);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, PiecesDamage,
    testing::Values(DamageCase{"InsideCh1", kLongFrames * 8 / 2, "Cannot read CH1 data from CSV spool: "},
                    DamageCase{"InsideCh2", kLongFrames * 8 + kLongFrames * 8 / 2, "Cannot read CH2 data from CSV spool: "},
                    DamageCase{"InsideDi1", kLongFrames * 16 + kLongFrames - 1, "Cannot read DI1 trace from CSV spool: "}),
    [](const testing::TestParamInfo<DamageCase>& case_info) { return std::string(case_info.param.name); });

// A cut or damaged last record is left out after the rows before it, whatever the source and
// the workers, each after pieces already formatted; a damaged first record ends the conversion.
TEST_F(PiecesTest, ACutOrDamagedLastRecordIsLeftOut) {
  const Spool kept = makeSpool(2, true, {kPiece + 11, 2 * kPiece});
  Record third = makeSpool(2, true, {kLongFrames}).records.front();
  third.index = 3;
  const std::string cut_record = recordBytes(third).substr(0, 32 + 1000);
  const std::string damaged_record = recordHeader(3, 3, 1, 0) + leDouble(0) + leDouble(0);
  const std::string expected = printfCsv(kept, 62500.0);
  for (const std::string& tail : {cut_record, damaged_record}) {
    writeSpool(spoolBytes(kept) + tail);
    for (SpoolSource source : {SpoolSource::this_run, SpoolSource::left_behind}) {
      for (unsigned workers : kWorkerCounts) {
        SCOPED_TRACE(testing::Message() << workers << " worker(s), " << (tail == cut_record ? "cut" : "damaged"));
        FinalCsvResult result;
        ASSERT_EQ(convert(workers, source, &result), "");
        EXPECT_TRUE(readText(csv_) == expected);
        EXPECT_EQ(result.packets, 2u);
        EXPECT_EQ(result.frames_per_channel, 3 * kPiece + 11);
        EXPECT_EQ(result.last_packet_index, 2u);
        EXPECT_EQ(result.ignored_bytes, tail.size());
        EXPECT_EQ(result.damaged, tail == damaged_record);
      }
    }
  }

  writeSpool(spoolBytes(makeSpool(2, true, {})) + damaged_record + spoolBytes(kept).substr(16));
  for (unsigned workers : kWorkerCounts) {
    SCOPED_TRACE(testing::Message() << workers << " worker(s)");
    EXPECT_EQ(convert(workers, SpoolSource::left_behind), "Invalid CSV spool format: " + spool_);
    EXPECT_FALSE(std::filesystem::exists(csv_));
  }
}

struct FailureCase {
  const char* name;
  std::vector<uint64_t> whole_records;  // then a record cut inside CH1, when cut is set
  bool cut;
  rlim_t limit;
  bool write_fails;  // else the read
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class PiecesFailure : public PiecesTest, public testing::WithParamInterface<FailureCase> {};

// The text goes out in 256 KiB chunks: a failing write comes first when the chunks before the
// damage pass the limit, and the damage when its text still waits for a whole chunk. The
// workers are stopped and joined either way.
TEST_P(PiecesFailure, TheFirstFailureInTheFilesOrderWins) {
  const FailureCase& c = GetParam();
  std::string bytes = spoolBytes(makeSpool(2, true, c.whole_records));
  if (c.cut) bytes += recordHeader(99, 2, kLongFrames, 1) + std::string(1000, '\0');
  writeSpool(bytes);
  const int threads = threadCount();
  const FileSizeLimit limit(c.limit);
  ASSERT_TRUE(limit.set());
  for (unsigned workers : kWorkerCounts) {
    SCOPED_TRACE(testing::Message() << workers << " worker(s)");
    EXPECT_EQ(convert(workers), c.write_fails ? "Cannot write final CSV: " + csv_ + " (File too large)"
                                              : "Cannot read CH1 data from CSV spool: " + spool_);
    EXPECT_FALSE(std::filesystem::exists(csv_));
    EXPECT_EQ(threadCountOnceSettled(threads), threads) << "a worker is left running";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Limits, PiecesFailure,
    testing::Values(
        // About 17 MB of rows against 1 MB of room: a full disk in the second piece.
        FailureCase{"DiskFullMidConversion", {4 * kPiece, 4 * kPiece}, false, 1 << 20, true},
        // The reader finds the damage many pieces ahead of the failing write.
        FailureCase{"DiskFullBeforeTheDamage", {3 * kPiece, 3 * kPiece}, true, 1 << 20, true},
        // No whole record: nothing is written before the damage is found.
        FailureCase{"DamageBeforeAnyChunk", {}, true, 4096, false}),
    [](const testing::TestParamInfo<FailureCase>& case_info) { return std::string(case_info.param.name); });

}  // namespace
