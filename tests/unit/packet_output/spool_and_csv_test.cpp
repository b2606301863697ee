// The spool's bytes, its conversion into the final CSV, and how a damaged spool ends.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>

#include "packet_output/final_csv.h"
#include "record/output_files.h"
#include "record/spool_file.h"

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string here, so a missing file shows up as a
// failed comparison, not as an error.
std::string readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Replaces what the file held, and closes it on return, so the code under test sees the bytes at
// once.
void writeBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Lowest byte first, whatever the host's own order: le(2, 4) is 02 00 00 00. At most 8 bytes,
// since a shift by 64 or more is undefined.
std::string le(uint64_t value, int bytes) {
  std::string text;
  for (int i = 0; i < bytes; ++i) text += static_cast<char>((value >> (8 * i)) & 0xFF);
  return text;
}

// The double's bit pattern, copied without conversion, then written lowest byte first: 1.5 is
// 3FF8000000000000 in hex and gives six zero bytes, F8, 3F.
std::string leDouble(double value) {
  uint64_t bits = 0;
  static_assert(sizeof bits == sizeof value);
  std::memcpy(&bits, &value, sizeof bits);
  return le(bits, 8);
}

// The channel count follows from ch2 alone, so a packet without samples counts as one channel even
// in a two-channel spool. The trace flag is set apart from di1, so that a test can claim a trace
// and supply none.
Packet makePacket(uint64_t index, std::vector<double> ch1, std::vector<double> ch2 = {}, std::vector<uint8_t> di1 = {},
                  bool trace = false) {
  Packet packet;
  packet.index = index;
  packet.channel_count = ch2.empty() ? 1 : 2;
  packet.has_di1_trace = trace;
  packet.ch1 = std::move(ch1);
  packet.ch2 = std::move(ch2);
  packet.di1 = std::move(di1);
  return packet;
}

// Returns the text of the conversion's error. "no error" matches none of the expected messages, so
// a conversion that wrongly succeeds fails the comparison.
std::string writeFailure(const OutputFiles& files, double frame_rate) {
  try {
    writeFinalCsv(files, frame_rate);
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "no error";
}

// Gives each test a folder of its own with a random name. The spool's path is spelled out here,
// not asked of SpoolFile, so the tests also check how it is derived from the CSV path.
class SpoolTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("spool_test_" + std::to_string(std::random_device{}()));
    fs::create_directories(dir_);
    files_.csv_path = (dir_ / "capture.csv").string();
    spool_ = dir_ / "capture.capture_spool.bin";
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
  fs::path spool_;
  OutputFiles files_;
};

TEST_F(SpoolTest, FileHeaderAndRecordBytes) {
  writeBytes(files_.csv_path, "left from an earlier run");
  SpoolFile spool(files_);
  initSpool(spool, 2, true, {});
  // The CSV keeps an earlier run's text until the final CSV takes its place.
  EXPECT_EQ(readBytes(files_.csv_path), "left from an earlier run");
  // The file header is 16 bytes: a four-byte tag and three four-byte numbers, the last two being
  // the channel count and the trace flag given to initSpool.
  EXPECT_EQ(readBytes(spool_), std::string("SCVL") + le(2, 4) + le(2, 4) + le(1, 4));

  // Lists of unequal length are cut to the shortest; the trace is written as one byte a frame.
  appendSpoolRecord(spool, makePacket(7, {1.5, -0.25, 9.0}, {0.125, 2.0}, {1, 0, 1}, true), {7});
  // A one-channel packet without a trace has no CH2 and no DI1 block; an empty packet is a bare header.
  appendSpoolRecord(spool, makePacket(8, {-3.0}), {8});
  // It claims a trace but has no frames, so its record says one channel, zero frames and trace
  // flag 0.
  appendSpoolRecord(spool, makePacket(9, {}, {}, {}, true), {9});
  // Each record opens with four 8-byte numbers: packet index, channels, frames, trace flag. Then
  // come CH1, CH2 and DI1 as whole blocks, not interleaved. The first packet has lists of 3, 2 and
  // 3 entries, so 2 frames are kept: 32 + 16 + 16 + 2 = 66 bytes. The trace bytes need their
  // explicit length, as the second one is a zero that would end a plain literal.
  const std::string expected = std::string("SCVL") + le(2, 4) + le(2, 4) + le(1, 4) +
                               le(7, 8) + le(2, 8) + le(2, 8) + le(1, 8) + leDouble(1.5) + leDouble(-0.25) +
                               leDouble(0.125) + leDouble(2.0) + std::string("\x01\x00", 2) +
                               le(8, 8) + le(1, 8) + le(1, 8) + le(0, 8) + leDouble(-3.0) +
                               le(9, 8) + le(1, 8) + le(0, 8) + le(0, 8);
  EXPECT_EQ(readBytes(spool_), expected);
}

TEST_F(SpoolTest, TraceFlagNeedsANonEmptyTrace) {
  SpoolFile spool(files_);
  initSpool(spool, 1, false, {});
  appendSpoolRecord(spool, makePacket(1, {0.5, 0.25}, {}, {}, true), {1});
  // Skips the 16-byte file header and takes the 32-byte record header: packet 1, one channel, two
  // frames, and trace flag 0 although the packet claims a trace.
  EXPECT_EQ(readBytes(spool_).substr(16, 32), le(1, 8) + le(1, 8) + le(2, 8) + le(0, 8));
}

// The channels and trace go into the spool's file header, while the packets carry their own, which
// may differ. The csv is the whole expected file.
struct CsvCase {
  const char* name;
  int32_t channels;
  bool trace;
  std::vector<Packet> packets;
  std::string csv;
};

// Lets a failing case be reported by its name instead of a dump of its bytes.
void PrintTo(const CsvCase& c, std::ostream* os) { *os << c.name; }

class FinalCsv : public SpoolTest, public testing::WithParamInterface<CsvCase> {};

// At 125000 frames a second, one frame lasts 8 microseconds, which is the step between the
// expected times. The spool object is still alive while its file is converted and deleted.
TEST_P(FinalCsv, ConvertsTheSpoolAndDeletesIt) {
  const CsvCase& c = GetParam();
  SpoolFile spool(files_);
  initSpool(spool, c.channels, c.trace, {});
  for (const Packet& packet : c.packets) appendSpoolRecord(spool, packet, {packet.index});
  writeFinalCsv(files_, 125000.0);
  EXPECT_EQ(readBytes(files_.csv_path), c.csv);
  EXPECT_FALSE(fs::exists(spool_));
}

// The columns shared by the layouts; ch2_v and di1 follow in that order when present.
const std::string kHeader1 = "packet_index,frame_index,global_frame_index,time_s,packet_time_s,ch1_v";

// The global frame index and time_s run on across packets, while frame_index and packet_time_s
// restart: packet 2 after three frames has global frame 3 at 0.000024 s but packet time 0. The
// packet index is copied from the record, so a run may begin at 4. Values are rounded to nine
// decimals and keep their sign, so -0.0000000004 becomes -0.000000000.
INSTANTIATE_TEST_SUITE_P(
    Layouts, FinalCsv,
    testing::Values(
        CsvCase{"TwoChannelsWithTrace", 2, true,
                {makePacket(1, {0.1, -0.012345678, 0.3}, {1.0, 2.0, 3.0}, {0, 1, 1}, true),
                 makePacket(2, {0.5}, {-0.5}, {1}, true)},
                kHeader1 + ",ch2_v,di1\n"
                           "1,0,0,0.000000000,0.000000000,0.100000000,1.000000000,0\n"
                           "1,1,1,0.000008000,0.000008000,-0.012345678,2.000000000,1\n"
                           "1,2,2,0.000016000,0.000016000,0.300000000,3.000000000,1\n"
                           "2,0,3,0.000024000,0.000000000,0.500000000,-0.500000000,1\n"},
        CsvCase{"OneChannel", 1, false,
                {makePacket(4, {0.25, -1.0})},
                kHeader1 + "\n"
                           "4,0,0,0.000000000,0.000000000,0.250000000\n"
                           "4,1,1,0.000008000,0.000008000,-1.000000000\n"},
        CsvCase{"OneChannelWithTrace", 1, true,
                {makePacket(1, {0.25, 0.5}, {}, {1, 0}, true)},
                kHeader1 + ",di1\n"
                           "1,0,0,0.000000000,0.000000000,0.250000000,1\n"
                           "1,1,1,0.000008000,0.000008000,0.500000000,0\n"},
        // A trace-mode packet whose trace is empty still fills the column, with 0.
        CsvCase{"TraceColumnWithoutTraceBytes", 2, true,
                {makePacket(3, {0.1}, {0.2}, {}, true)},
                kHeader1 + ",ch2_v,di1\n3,0,0,0.000000000,0.000000000,0.100000000,0.200000000,0\n"},
        CsvCase{"TwoChannelsNoTrace", 2, false,
                {makePacket(1, {0.000000001}, {-0.0000000004})},
                kHeader1 + ",ch2_v\n1,0,0,0.000000000,0.000000000,0.000000001,-0.000000000\n"},
        // The column header follows the first record, not the file header, when there is one.
        CsvCase{"EmptyFirstRecordStillSetsColumns", 2, false,
                {makePacket(1, {}, {}), makePacket(2, {0.5})},
                kHeader1 + "\n2,0,0,0.000000000,0.000000000,0.500000000\n"},
        CsvCase{"NoRecordsOneChannel", 1, false, {}, kHeader1 + "\n"},
        CsvCase{"NoRecordsTwoChannels", 2, false, {}, kHeader1 + ",ch2_v\n"},
        CsvCase{"NoRecordsTrace", 2, true, {}, kHeader1 + ",ch2_v,di1\n"}),
    [](const testing::TestParamInfo<CsvCase>& case_info) { return std::string(case_info.param.name); });

TEST_F(SpoolTest, RecordHeaderCutShortIsANormalEnd) {
  SpoolFile spool(files_);
  initSpool(spool, 1, false, {});
  appendSpoolRecord(spool, makePacket(1, {0.5}), {1});
  // Adds 12 of a record header's 32 bytes. The temporary stream closes at the end of the
  // statement, so they are in the file before the conversion reads it.
  std::ofstream(spool_, std::ios::binary | std::ios::app) << le(2, 8) << le(1, 4);
  writeFinalCsv(files_, 1000.0);
  EXPECT_EQ(readBytes(files_.csv_path), kHeader1 + "\n1,0,0,0.000000000,0.000000000,0.500000000\n");
  EXPECT_FALSE(fs::exists(spool_));
}

// The message stops before the path, which the test adds because the folder differs from run to
// run.
struct DamagedRecord {
  const char* name;
  std::string record;  // appended after a valid file header for two channels
  const char* message;
};

void PrintTo(const DamagedRecord& c, std::ostream* os) { *os << c.name; }

class DamagedSpool : public SpoolTest, public testing::WithParamInterface<DamagedRecord> {};

// Unlike a cut inside a record header, a cut inside a data block is an error, and the spool must
// outlive it so that its records are not lost.
TEST_P(DamagedSpool, EndsWithTheBlockMessage) {
  const DamagedRecord& c = GetParam();
  SpoolFile spool(files_);
  initSpool(spool, 2, true, {});
  std::ofstream(spool_, std::ios::binary | std::ios::app) << c.record;
  EXPECT_EQ(writeFailure(files_, 1000.0), c.message + spool_.string());
  EXPECT_TRUE(fs::exists(spool_));
}

// Packet 1 with two channels, two frames and a trace, so 16 bytes of CH1, 16 of CH2 and 2 of DI1
// should follow.
const std::string kTwoFrameHeader = le(1, 8) + le(2, 8) + le(2, 8) + le(1, 8);

// The first three cases stop halfway through the block they name; InsideCh2, for one, has 24 bytes
// of samples, so 8 of CH2's 16. The two huge counts also overflow when multiplied by 8 bytes a
// sample: 2^61 frames wrap to 0 bytes, which an unguarded check would take as present.
INSTANTIATE_TEST_SUITE_P(
    Cuts, DamagedSpool,
    testing::Values(
        DamagedRecord{"InsideCh1", kTwoFrameHeader + leDouble(1.0), "Cannot read CH1 data from CSV spool: "},
        DamagedRecord{"InsideCh2", kTwoFrameHeader + leDouble(1.0) + leDouble(2.0) + leDouble(3.0),
                      "Cannot read CH2 data from CSV spool: "},
        DamagedRecord{"InsideDi1", kTwoFrameHeader + leDouble(1.0) + leDouble(2.0) + leDouble(3.0) + leDouble(4.0) + "\x01",
                      "Cannot read DI1 trace from CSV spool: "},
        // A frame count far beyond the file must not be taken as a size to allocate.
        DamagedRecord{"HugeFrameCount", le(1, 8) + le(1, 8) + le(uint64_t{1} << 61, 8) + le(0, 8) + leDouble(1.0),
                      "Cannot read CH1 data from CSV spool: "},
        DamagedRecord{"FrameCountOverflowsBytes", le(1, 8) + le(1, 8) + le(~uint64_t{0}, 8) + le(0, 8),
                      "Cannot read CH1 data from CSV spool: "},
        DamagedRecord{"Ch2BlockMissing", le(1, 8) + le(2, 8) + le(1, 8) + le(0, 8) + leDouble(1.0),
                      "Cannot read CH2 data from CSV spool: "}),
    [](const testing::TestParamInfo<DamagedRecord>& case_info) { return std::string(case_info.param.name); });

// In turn: a wrong tag, a wrong number after the tag, a header cut to 10 of its 16 bytes, and an
// empty file. The last still counts as a bad format, not as a spool that cannot be opened.
TEST_F(SpoolTest, RejectsABadFileHeader) {
  for (const std::string& header : {std::string("SCVX") + le(2, 4) + le(1, 4) + le(0, 4),
                                    std::string("SCVL") + le(1, 4) + le(1, 4) + le(0, 4),
                                    std::string("SCVL") + le(2, 4) + le(1, 2), std::string()}) {
    writeBytes(spool_, header);
    EXPECT_EQ(writeFailure(files_, 1000.0), "Invalid CSV spool format: " + spool_.string());
  }
}

TEST_F(SpoolTest, FileErrorsNameThePath) {
  // No spool exists yet. It has to be opened before the CSV is created, or the failure would leave
  // an empty CSV behind.
  EXPECT_EQ(writeFailure(files_, 1000.0), "Cannot open CSV spool for reading: " + spool_.string());
  EXPECT_FALSE(fs::exists(files_.csv_path)) << "a CSV created for nothing is left";

  // The spool is held from the start: one that cannot be is told then, before any packet.
  const auto holdFailure = [](const OutputFiles& files) -> std::string {
    try {
      SpoolFile spool(files);
    } catch (const std::runtime_error& error) {
      return error.what();
    }
    return "no error";
  };
  // The spool goes beside the CSV, so a missing CSV folder already fails when the spool is
  // created.
  const OutputFiles missing_dir{(dir_ / "nowhere" / "capture.csv").string(), "", "", ""};
  EXPECT_EQ(holdFailure(missing_dir), "Cannot open CSV spool for writing: " +
                                          (dir_ / "nowhere" / "capture.capture_spool.bin").string() +
                                          " (No such file or directory)");
  const OutputFiles spool_is_dir{(dir_ / "dir.csv").string(), "", "", ""};
  fs::create_directories(dir_ / "dir.capture_spool.bin");
  EXPECT_EQ(holdFailure(spool_is_dir), "Not a regular file: " + (dir_ / "dir.capture_spool.bin").string());

  // A CSV path that is a folder cannot be rewritten at the end, and is left as it is.
  OutputFiles csv_is_dir{dir_.string() + "/out.d", "", "", ""};
  fs::create_directories(csv_is_dir.csv_path);
  // A valid header without records, so that the conversion gets past the spool and fails on the
  // CSV path. The .d of out.d is replaced like any other extension, hence the spool's name.
  writeBytes(dir_ / "out.capture_spool.bin", std::string("SCVL") + le(2, 4) + le(1, 4) + le(0, 4));
  EXPECT_EQ(writeFailure(csv_is_dir, 1000.0), "Not a regular file: " + csv_is_dir.csv_path);
  EXPECT_TRUE(fs::is_directory(csv_is_dir.csv_path));
}

// A dot counts only after the last slash or backslash, so old.runs/data has no extension and the
// suffix is appended. Of several extensions, just the last is replaced.
TEST(ReplaceExtension, ReplacesOnlyTheFileNamesExtension) {
  const std::string suffix = ".capture_spool.bin";
  EXPECT_EQ(replaceExtension("capture.csv", suffix), "capture.capture_spool.bin");
  EXPECT_EQ(replaceExtension("out/old.runs/data", suffix), "out/old.runs/data.capture_spool.bin");
  EXPECT_EQ(replaceExtension("out\\old.runs\\data", suffix), "out\\old.runs\\data.capture_spool.bin");
  EXPECT_EQ(replaceExtension("a.b.csv", suffix), "a.b.capture_spool.bin");
  EXPECT_EQ(replaceExtension("data", suffix), "data.capture_spool.bin");
  EXPECT_EQ(replaceExtension("runs/x.csv", ".js"), "runs/x.js");
  EXPECT_EQ(replaceExtension("live.js", ".js"), "live.js");
}

}  // namespace
