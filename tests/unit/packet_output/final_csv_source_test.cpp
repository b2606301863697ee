// One conversion, two kinds of spool: the run's own and one left behind. Either is read up to its
// first record that is not whole and keeps the CSV of the records before it, reporting what it
// left out and whether that was cut short or damaged; a damaged file header or first record ends
// either, and a first record cut short in its blocks ends the run's own. The spool stays, and a
// CSV that could not be finished is gone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "packet_output/final_csv.h"
#include "record/output_files.h"
#include "record/spool_file.h"
#include "support/expected_texts.h"
#include "support/scratch_dir.h"
#include "support/spool_bytes.h"

namespace {

using namespace spool_bytes;

constexpr SpoolSource kSources[] = {SpoolSource::this_run, SpoolSource::left_behind};

const char* sourceName(SpoolSource source) { return source == SpoolSource::this_run ? "this run" : "left behind"; }

// Two channels without the trace: two whole records of 2 and 1 frames, and their rows at 1000 Hz.
const std::string kWhole = fileHeader(2, 0) + record(1, {0.5, -0.25}, {1.0, 2.0}) + record(2, {0.125}, {-1.5});
const std::string kFileHeader = fileHeader(2, 0);
const std::string kColumns = kPacketCsvColumns;
const std::string kWholeCsv = kColumns + ",ch2_v\n" +
                              "1,0,0,0.000000000,0.000000000,0.500000000,1.000000000\n"
                              "1,1,1,0.001000000,0.001000000,-0.250000000,2.000000000\n"
                              "2,0,2,0.002000000,0.000000000,0.125000000,-1.500000000\n";

class FinalCsvSource : public testing::Test {
 protected:
  void writeSpool(const std::string& bytes) const { std::ofstream(spool_, std::ios::binary) << bytes; }
  std::string convert(SpoolSource source, FinalCsvResult* result = nullptr) const {
    try {
      const FinalCsvResult converted = writeFinalCsv(spool_, csv_, 1000.0, source);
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

struct TailCase {
  const char* name;
  std::string tail;  // after kWhole
  bool damaged;      // else cut short
};

// What a kill or a power cut leaves after the last whole record, and what no run writes there.
const TailCase kTails[] = {
    {"RecordHeaderCut", recordHeader(3, 2, 1, 0).substr(0, 9), false},
    {"Ch2BlockCut", recordHeader(3, 2, 2, 0) + leDouble(1.0) + leDouble(2.0) + leDouble(3.0), false},
    {"FrameCountPastTheEnd", recordHeader(3, 2, uint64_t{1} << 40, 0) + leDouble(1.0), false},
    // The room a power cut leaves unwritten behind the file's new end.
    {"NulBytes", std::string(4096, '\0'), false},
    {"NulBytesThenOneOther", std::string(4095, '\0') + "\x01", true},
    {"ChannelCount3", recordHeader(3, 3, 1, 0) + std::string(24, '\0'), true},
    {"Di1Flag2", recordHeader(3, 2, 1, 2) + leDouble(1.0) + leDouble(2.0) + "\x01", true},
    {"IndexSkipsOne", record(4, {1.0}, {2.0}), true},
    {"IndexRepeats", record(2, {1.0}, {2.0}), true},
    // A damaged header is damage, even when the blocks it announces are missing.
    {"DamagedHeaderAlsoCut", recordHeader(3, 7, 100, 0), true},
};

TEST_F(FinalCsvSource, EitherSourceKeepsTheWholeRecordsBeforeACutOrDamage) {
  for (const TailCase& c : kTails) {
    for (SpoolSource source : kSources) {
      SCOPED_TRACE(testing::Message() << c.name << ", " << sourceName(source));
      writeSpool(kWhole + c.tail);
      std::filesystem::remove(csv_);
      FinalCsvResult result;
      ASSERT_EQ(convert(source, &result), "");
      EXPECT_EQ(readText(csv_), kWholeCsv);
      EXPECT_EQ(result.packets, 2u);
      EXPECT_EQ(result.frames_per_channel, 3u);
      EXPECT_EQ(result.last_packet_index, 2u);
      EXPECT_EQ(result.records_end, kWhole.size());
      EXPECT_EQ(result.ignored_bytes, c.tail.size());
      EXPECT_EQ(result.damaged, c.damaged);
      EXPECT_EQ(readText(spool_), kWhole + c.tail) << "the spool is the caller's to delete";
    }
  }
}

TEST_F(FinalCsvSource, ADamagedFileHeaderOrFirstRecordEndsEitherConversion) {
  const std::string first_record = record(1, {0.5}, {1.0});
  const struct {
    const char* name;
    std::string spool;
  } cases[] = {
      {"FileChannels3", fileHeader(3, 0) + kWhole.substr(16)},
      {"FileDi1Flag2", fileHeader(2, 2) + kWhole.substr(16)},
      // Channel count 3 and DI1 flag 5, which the run's own conversion once read as two
      // channels and a trace.
      {"FirstRecordFields", kFileHeader + recordHeader(1, 3, 1, 5) + std::string(17, '\0') + kWhole.substr(16)},
      {"FirstRecordAlsoCut", kFileHeader + recordHeader(1, 7, 100, 0)},
      {"NulBytesThenDamage", kFileHeader + std::string(64, '\0') + first_record},
  };
  for (const auto& c : cases) {
    for (SpoolSource source : kSources) {
      SCOPED_TRACE(testing::Message() << c.name << ", " << sourceName(source));
      writeSpool(c.spool);
      std::filesystem::remove(csv_);
      EXPECT_EQ(convert(source), "Invalid CSV spool format: " + spool_);
      EXPECT_FALSE(std::filesystem::exists(csv_));
      EXPECT_EQ(readText(spool_), c.spool);
    }
  }
}

// Nothing whole: a first record cut in its blocks ends the run's own conversion with the block's
// message, and leaves a spool left behind the column line; NUL bytes are a cut for either.
TEST_F(FinalCsvSource, NoWholeRecord) {
  const std::string cut_block = kWhole.substr(0, 16 + 32 + 8 * 3);
  const struct {
    const char* name;
    std::string spool;
    const char* run_failure;
  } cases[] = {
      {"Ch2BlockCut", cut_block, "Cannot read CH2 data from CSV spool: "},
      {"NulBytes", kFileHeader + std::string(4096, '\0'), nullptr},
      {"RecordHeaderCut", kWhole.substr(0, 16 + 20), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeSpool(c.spool);
    if (c.run_failure != nullptr) {
      EXPECT_EQ(convert(SpoolSource::this_run), c.run_failure + spool_);
      EXPECT_FALSE(std::filesystem::exists(csv_)) << "a CSV cut short is removed";
    }
    for (SpoolSource source : kSources) {
      if (c.run_failure != nullptr && source == SpoolSource::this_run) continue;
      std::filesystem::remove(csv_);
      FinalCsvResult result;
      ASSERT_EQ(convert(source, &result), "") << sourceName(source);
      EXPECT_EQ(readText(csv_), kColumns + ",ch2_v\n");
      EXPECT_EQ(result.packets, 0u);
      EXPECT_EQ(result.records_end, 16u);
      EXPECT_EQ(result.ignored_bytes, c.spool.size() - 16);
      EXPECT_FALSE(result.damaged);
    }
  }
}

// The run's own conversion at its end: the CSV of the whole records, the warning, and the spool
// deleted as after any conversion.
TEST_F(FinalCsvSource, TheRunsConversionWarnsOfWhatItLeftOut) {
  const OutputFiles files{dir_.file("capture.csv"), "", "", ""};
  const std::string spool = SpoolFile::pathFor(files);
  const struct {
    const char* name;
    std::string tail;
    std::string warning;
  } cases[] = {
      {"Whole", "", ""},
      {"NulBytes", std::string(4096, '\0'), cutRecordWarning(4096, 2)},
      {"Damaged", record(5, {1.0}, {2.0}), damagedSpoolWarning(2, kWhole.size(), 32 + 16)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(spool, std::ios::binary) << kWhole + c.tail;
    testing::internal::CaptureStderr();
    writeFinalCsv(files, 1000.0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.warning);
    EXPECT_EQ(readText(files.csv_path), kWholeCsv);
    EXPECT_FALSE(std::filesystem::exists(spool));
  }
}

TEST_F(FinalCsvSource, OnlyTheRunsOwnConversionReplacesACsvThatHoldsText) {
  writeSpool(kFileHeader);
  std::ofstream(csv_, std::ios::binary) << "earlier";
  EXPECT_EQ(convert(SpoolSource::left_behind), "CSV exists and is not empty: " + csv_);
  EXPECT_EQ(readText(csv_), "earlier");
  EXPECT_EQ(convert(SpoolSource::this_run), "");
  EXPECT_EQ(readText(csv_), kColumns + ",ch2_v\n");
}

}  // namespace
