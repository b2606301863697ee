// One conversion, two kinds of spool: the run's own, read as leniently as it always was, and a
// spool left behind, whose fields must hold what a run writes and whose cut last record is left
// out. Either way the spool stays, what was converted is reported, and a CSV that could not be
// finished is gone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "packet_output/final_csv.h"
#include "record/spool_format.h"
#include "unit/scratch_dir.h"

namespace {

std::string le(uint64_t value, std::size_t bytes) {
  std::string out(bytes, '\0');
  putLittleEndian(out.data(), value, bytes);
  return out;
}

std::string recordHeader(uint64_t index, uint64_t channels, uint64_t frames, uint64_t di1) {
  return le(index, 8) + le(channels, 8) + le(frames, 8) + le(di1, 8);
}

const std::string kFileHeader = std::string("SCVL") + le(2, 4) + le(2, 4) + le(0, 4);
const std::string kColumns = "packet_index,frame_index,global_frame_index,time_s,packet_time_s,ch1_v";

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

// Channel count 3 reads as two channels and DI1 flag 5 as a trace in the run's own spool.
TEST_F(FinalCsvSource, OnlyASpoolLeftBehindMustHoldValuesARunWrites) {
  const std::string spool = kFileHeader + recordHeader(4, 3, 1, 5) + le(0, 8) + le(0, 8) + "\x01";
  writeSpool(spool);
  FinalCsvResult result;
  EXPECT_EQ(convert(SpoolSource::this_run, &result), "");
  EXPECT_EQ(readText(csv_), kColumns + ",ch2_v,di1\n4,0,0,0.000000000,0.000000000,0.000000000,0.000000000,1\n");
  EXPECT_EQ(result.packets, 1u);
  EXPECT_EQ(readText(spool_), spool) << "the spool is the caller's to delete";

  std::filesystem::remove(csv_);
  EXPECT_EQ(convert(SpoolSource::left_behind), "Invalid CSV spool format: " + spool_);
  EXPECT_FALSE(std::filesystem::exists(csv_));
}

TEST_F(FinalCsvSource, ACutLastRecordEndsTheRunsOwnConversionOrIsLeftOut) {
  const std::string whole = kFileHeader + recordHeader(6, 1, 2, 0) + le(0, 8) + le(0, 8);
  const std::string cut_block = whole + recordHeader(7, 1, 2, 0) + le(0, 8);
  FinalCsvResult result;
  writeSpool(cut_block);
  EXPECT_EQ(convert(SpoolSource::this_run), "Cannot read CH1 data from CSV spool: " + spool_);
  EXPECT_FALSE(std::filesystem::exists(csv_)) << "a CSV cut short is removed";
  EXPECT_EQ(convert(SpoolSource::left_behind, &result), "");
  EXPECT_EQ(result.packets, 1u);
  EXPECT_EQ(result.frames_per_channel, 2u);
  EXPECT_EQ(result.last_packet_index, 6u);
  EXPECT_EQ(result.ignored_bytes, 40u);
  EXPECT_EQ(readText(spool_), cut_block);

  // A cut record header ends either conversion with every record before it.
  std::filesystem::remove(csv_);
  writeSpool(whole + recordHeader(7, 1, 2, 0).substr(0, 9));
  result = {};
  EXPECT_EQ(convert(SpoolSource::this_run, &result), "");
  EXPECT_EQ(result.packets, 1u);
  EXPECT_EQ(result.ignored_bytes, 9u);
  EXPECT_EQ(readText(csv_), kColumns + "\n6,0,0,0.000000000,0.000000000,0.000000000\n"
                                       "6,1,1,0.001000000,0.001000000,0.000000000\n");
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
