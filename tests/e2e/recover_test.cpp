// corvane-recover as a user runs it on a spool a run left behind: the CSV of every whole
// record, a cut or damaged rest left out with its warning, a spool damaged before its first
// whole record refused without a CSV left over, a CSV that holds anything never overwritten,
// the spool never changed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/expected_texts.h"
#include "support/spool_bytes.h"
#include "support/tool_runner.h"

namespace {

namespace fs = std::filesystem;
using namespace spool_bytes;

// Replaces whatever the path held, which the overwrite test uses to empty a CSV between two runs.
// The ASSERT needs a function returning void, and on failure it leaves this helper but not the
// test that called it.
void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  ASSERT_TRUE(out.good()) << path;
}

// Leaves the exit code to the caller, since the tests expect both 0 and 1. Expected messages name
// files relative to dir, so they stay the same for each temporary directory.
ToolResult recover(const std::string& dir, const std::vector<std::string>& words) {
  return runTool(recoverInvocation(dir, words));
}

// Two channels with the DI1 trace: two whole records of 2 and 1 frames.
const std::string kWhole = fileHeader(2, 1) + record(1, {0.5, -0.25}, {1.0, 2.0}, {1, 0}) +
                           record(2, {0.125}, {-1.5}, {1});
// Must stay above kWholeCsv, which copies it: constants of one file are initialized in the order
// they are defined.
const std::string kColumns = kPacketCsvColumns + ",ch2_v,di1\n";
// Its rows at 1000 Hz.
const std::string kWholeCsv = kColumns +
                              "1,0,0,0.000000000,0.000000000,0.500000000,1.000000000,1\n"
                              "1,1,1,0.001000000,0.001000000,-0.250000000,2.000000000,0\n"
                              "2,0,2,0.002000000,0.000000000,0.125000000,-1.500000000,1\n";
// Counts 2 + 1 frames of kWhole. The "CSV: ..." line that ends the report is left to each test,
// because the name varies.
const std::string kWholeReport = "Recovered 2 packet(s), 3 frames per channel\n";
// Takes 32 + 2 * 17 = 66 bytes: a 32-byte header, then 8 + 8 + 1 bytes per frame. The cut cases
// take their prefixes from it, so another frame count here moves what they cut.
const std::string kThird = record(3, {0.75, 0.5}, {0.25, 0.0}, {0, 1});

// The spool goes in as raw bytes and the other texts are compared whole, so one added or missing
// character in the tool's output fails the case.
struct CutCase {
  // Becomes the end of the test's name, so it must be unique in its suite and hold only letters,
  // digits and underscores.
  const char* name;
  std::string spool;
  std::string csv;
  // Without the closing "CSV: capture.csv" line, which the test adds.
  std::string report;
  std::string warning;  // the whole of standard error
};

// GoogleTest finds this overload by the argument's type and prints the case by name; without it a
// failure would dump the bytes of the struct.
void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

class RecoverCutSpool : public testing::TestWithParam<CutCase> {};

// A cut spool still counts as success: exit code 0, with the loss told on standard error alone.
// The last check reads the spool back to show that recovery leaves it as it was.
TEST_P(RecoverCutSpool, ConvertsEveryWholeRecordAndNamesWhatItLeftOut) {
  const CutCase& c = GetParam();
  const std::string dir = makeTempDir();
  writeFile(dir + "/capture.capture_spool.bin", c.spool);
  const ToolResult result = recover(dir, {"frame_rate:1000"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.err, c.warning);
  EXPECT_EQ(result.out, c.report + "CSV: capture.csv\n");
  EXPECT_EQ(readFile(dir + "/capture.csv"), c.csv);
  EXPECT_EQ(readFile(dir + "/capture.capture_spool.bin"), c.spool);
}

// The numbers given to cutRecordWarning are the bytes left out and the index of the last whole
// packet, 0 if there is none. Di1BlockCutByOneByte leaves 65 of 66 bytes. In
// FrameCountOverflowsTheSize, 2^64 - 1 frames of 8 bytes plus the 32-byte header would wrap to 24
// in 64-bit arithmetic and seem to fit in the file, yet the case must read as a cut.
// EmptyRecordThenACut has two channels in the file header but one in the record, and the CSV gets
// no ch2_v.
INSTANTIATE_TEST_SUITE_P(
    Ends, RecoverCutSpool,
    testing::Values(
        CutCase{"Whole", kWhole, kWholeCsv, kWholeReport, ""},
        CutCase{"RecordHeaderCut", kWhole + kThird.substr(0, 20), kWholeCsv, kWholeReport, cutRecordWarning(20, 2)},
        CutCase{"Ch1BlockCut", kWhole + kThird.substr(0, 40), kWholeCsv, kWholeReport, cutRecordWarning(40, 2)},
        CutCase{"Di1BlockCutByOneByte", kWhole + kThird.substr(0, kThird.size() - 1), kWholeCsv, kWholeReport,
                cutRecordWarning(kThird.size() - 1, 2)},
        // A frame count that a kill cannot leave, far past the end of the file, is read as a cut too.
        CutCase{"FrameCountPastTheEnd", kWhole + recordHeader(3, 2, uint64_t{1} << 40, 1) + leDouble(1.0),
                kWholeCsv, kWholeReport, cutRecordWarning(40, 2)},
        CutCase{"FrameCountOverflowsTheSize", kWhole + recordHeader(3, 1, ~uint64_t{0}, 0), kWholeCsv, kWholeReport,
                cutRecordWarning(32, 2)},
        // What a power cut leaves of the room the spool grows into ahead of its writes.
        CutCase{"NulBytes", kWhole + std::string(4096, '\0'), kWholeCsv, kWholeReport, cutRecordWarning(4096, 2)},
        // Nothing whole: the columns come from the file header, and no packet is named.
        CutCase{"FirstRecordCut", kWhole.substr(0, 16 + 50), kColumns, "Recovered 0 packet(s), 0 frames per channel\n",
                cutRecordWarning(50, 0)},
        CutCase{"NulBytesAfterTheFileHeader", fileHeader(2, 1) + std::string(4096, '\0'), kColumns,
                "Recovered 0 packet(s), 0 frames per channel\n", cutRecordWarning(4096, 0)},
        CutCase{"FileHeaderAlone", fileHeader(1, 0),
                "packet_index,frame_index,global_frame_index,time_s,packet_time_s,ch1_v\n",
                "Recovered 0 packet(s), 0 frames per channel\n", ""},
        // An empty packet is a record of its own; the column header follows the first record.
        CutCase{"EmptyRecordThenACut", fileHeader(2, 0) + recordHeader(9, 1, 0, 0) + kThird.substr(0, 31),
                "packet_index,frame_index,global_frame_index,time_s,packet_time_s,ch1_v\n",
                "Recovered 1 packet(s), 0 frames per channel\n", cutRecordWarning(31, 9)}),
    [](const testing::TestParamInfo<CutCase>& case_info) { return std::string(case_info.param.name); });

// A spool of 20 packets of 3 frames on two channels with the DI1 trace, whose 5th record header
// starts at byte kFifthRecord.
std::string twentyPackets() {
  // Each packet has its own voltages and its index runs from 1 without gaps, so a packet lost,
  // doubled or taken from the wrong place would change the rows.
  std::string bytes = fileHeader(2, 1);
  for (uint64_t packet = 1; packet <= 20; ++packet) {
    const double volts = static_cast<double>(packet);
    bytes += record(packet, {0.1 * volts, 0.2, -0.3}, {1.0, -2.0 * volts, 3.0}, {1, 0, static_cast<uint8_t>(packet % 2)});
  }
  return bytes;
}
// Holds 16 + 20 * 83 = 1676 bytes. The flipped variants are copies of the same length, so sizes
// and offsets taken from this one hold for them too.
const std::string kTwenty = twentyPackets();
// The header's 32 bytes and three frames of 17 (two doubles and one DI1 byte) make 83. It must
// follow any change to the frames in twentyPackets.
constexpr uint64_t kRecordBytes = 32 + 3 * 17;
// The file header's 16 bytes and four records of 83 give 348.
constexpr uint64_t kFifthRecord = 16 + 4 * kRecordBytes;

// Takes the spool by value, so the shared constant it is called with stays whole. The byte must
// lie inside the string and bit runs from 0, the lowest, to 7; flipping bit 1 of a byte holding 2
// gives 0.
std::string withBitFlipped(std::string bytes, uint64_t byte, int bit) {
  bytes[byte] = static_cast<char>(bytes[byte] ^ (1 << bit));
  return bytes;
}

// Rows enough to fill several of the pieces the CSV is written in before the damage is met.
std::string longRecord() {
  std::vector<double> ch1(40000, 0.123456789), ch2(40000, -1.0);
  // All 40000 rows sit in one record with index 1, which is why the damage after it is reported as
  // following packet 1.
  return record(1, ch1, ch2, std::vector<uint8_t>(40000, 1));
}
// A file-scope copy is needed because the case below takes both the bytes and their size, 16 + 32
// + 40000 * 17 = 680048.
const std::string kLong = fileHeader(2, 1) + longRecord();

// There is no expected CSV here: the test gets it by running the tool on the first whole_bytes of
// the same spool.
struct DamagedTailCase {
  const char* name;
  std::string spool;
  // Must fall exactly on a record's end; anything else makes the reference run warn and the test
  // stop.
  uint64_t whole_bytes;  // of the file header and the whole records before the damage
  std::string warning;   // the whole of standard error
};

void PrintTo(const DamagedTailCase& c, std::ostream* os) { *os << c.name; }

class RecoverDamagedTail : public testing::TestWithParam<DamagedTailCase> {};

// The CSV is the one the spool's whole records make alone, the warning names where they end.
TEST_P(RecoverDamagedTail, ConvertsTheWholeRecordsBeforeTheDamage) {
  // Runs the tool twice, first on the undamaged prefix for a reference, then on the full spool,
  // and compares the two results.
  const DamagedTailCase& c = GetParam();
  const std::string whole_dir = makeTempDir();
  writeFile(whole_dir + "/capture.capture_spool.bin", c.spool.substr(0, c.whole_bytes));
  const ToolResult whole = recover(whole_dir, {"frame_rate:1000"});
  // An ASSERT, because a failed reference run would leave nothing meaningful to compare with.
  ASSERT_EQ(whole.exit_code, 0) << whole.err;
  ASSERT_EQ(whole.err, "");

  // A second directory, since the reference CSV would make the tool refuse to write under the same
  // name. Both runs use the same file names, so their reports can be compared as they are.
  const std::string dir = makeTempDir();
  writeFile(dir + "/capture.capture_spool.bin", c.spool);
  const ToolResult result = recover(dir, {"frame_rate:1000"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.err, c.warning);
  EXPECT_EQ(result.out, whole.out);
  // Compared with == inside EXPECT_TRUE so that a failure does not print both files, which run to
  // megabytes in the case with many rows.
  EXPECT_TRUE(readFile(dir + "/capture.csv") == readFile(whole_dir + "/capture.csv"));
  EXPECT_EQ(readFile(dir + "/capture.capture_spool.bin"), c.spool);
}

// Takes the last whole packet and the offset where the damage starts, and derives the bytes left
// out. For the fifth of twenty packets that is 1676 - 348 = 1328.
std::string damagedAfter(uint64_t packet, uint64_t at, const std::string& spool) {
  return damagedSpoolWarning(packet, at, spool.size() - at);
}

// The frame count starts 16 bytes into the record header, lowest byte first, so bit 0 of its byte
// 5 is bit 40 of the number: 3 frames become 2^40 + 3.
const std::string kTwentyFrameCountFlipped = withBitFlipped(kTwenty, kFifthRecord + 16 + 5, 0);

// The flips turn the fifth index from 5 into 4, a repeat, or into 2^62 + 5, the channel count from
// 2 into 3 or 0, and the DI1 flag from 1 into 3. DamagedRecordAlsoCut has a bad channel count and
// none of its 100 frames, and the damage is what gets reported. The plain sizes are what follows
// the whole records: 40 is a header and one double, 41 adds a DI1 byte.
INSTANTIATE_TEST_SUITE_P(
    Damage, RecoverDamagedTail,
    testing::Values(
        // One bit flipped in the 5th record header of 20: the first four packets are kept.
        DamagedTailCase{"FifthIndexBit0", withBitFlipped(kTwenty, kFifthRecord, 0), kFifthRecord,
                        damagedAfter(4, kFifthRecord, kTwenty)},
        DamagedTailCase{"FifthIndexBit62", withBitFlipped(kTwenty, kFifthRecord + 7, 6), kFifthRecord,
                        damagedAfter(4, kFifthRecord, kTwenty)},
        DamagedTailCase{"FifthChannelsBit0", withBitFlipped(kTwenty, kFifthRecord + 8, 0), kFifthRecord,
                        damagedAfter(4, kFifthRecord, kTwenty)},
        DamagedTailCase{"FifthChannelsBit1", withBitFlipped(kTwenty, kFifthRecord + 8, 1), kFifthRecord,
                        damagedAfter(4, kFifthRecord, kTwenty)},
        DamagedTailCase{"FifthDi1FlagBit1", withBitFlipped(kTwenty, kFifthRecord + 24, 1), kFifthRecord,
                        damagedAfter(4, kFifthRecord, kTwenty)},
        // A frame count past the end of the file reads as a record cut short.
        DamagedTailCase{"FifthFrameCountBit40", kTwentyFrameCountFlipped, kFifthRecord,
                        cutRecordWarning(kTwenty.size() - kFifthRecord, 4)},
        DamagedTailCase{"RecordChannels0", kWhole + recordHeader(3, 0, 1, 0) + leDouble(1.0), kWhole.size(),
                        damagedSpoolWarning(2, kWhole.size(), 40)},
        DamagedTailCase{"RecordDi1Flag2", kWhole + recordHeader(3, 1, 1, 2) + leDouble(1.0) + "\x01", kWhole.size(),
                        damagedSpoolWarning(2, kWhole.size(), 41)},
        DamagedTailCase{"DamagedRecordAlsoCut", kWhole + recordHeader(3, 7, 100, 0), kWhole.size(),
                        damagedSpoolWarning(2, kWhole.size(), 32)},
        DamagedTailCase{"IndexRepeats", kWhole + record(2, {0.5}, {0.5}, {1}), kWhole.size(),
                        damagedSpoolWarning(2, kWhole.size(), 32 + 17)},
        DamagedTailCase{"DamageAfterManyRows", kLong + recordHeader(2, 2, 1, 9), kLong.size(),
                        damagedSpoolWarning(1, kLong.size(), 32)}),
    [](const testing::TestParamInfo<DamagedTailCase>& case_info) { return std::string(case_info.param.name); });

// Needs no expected texts, because the same error is expected for every case of this suite.
struct DamagedCase {
  const char* name;
  std::string spool;
};

void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.name; }

class RecoverDamagedSpool : public testing::TestWithParam<DamagedCase> {};

// Damage with nothing whole before it is an error, unlike a first record that is merely cut, which
// gives a CSV of column names and exit code 0. The CSV must not exist at all afterwards, not even
// empty.
TEST_P(RecoverDamagedSpool, EndsWithTheFormatErrorAndLeavesNoCsv) {
  const DamagedCase& c = GetParam();
  const std::string dir = makeTempDir();
  writeFile(dir + "/run.capture_spool.bin", c.spool);
  const ToolResult result = recover(dir, {"spool:run.capture_spool.bin", "frame_rate:1000"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err, "Error: Invalid CSV spool format: run.capture_spool.bin\n");
  EXPECT_EQ(result.out, "");
  EXPECT_FALSE(fs::exists(dir + "/run.csv"));
  EXPECT_EQ(readFile(dir + "/run.capture_spool.bin"), c.spool);
}

// Most cases swap one field and keep the rest of kWhole, so that field alone can cause the
// refusal: substr(4) skips the magic, substr(8) the version too, substr(16) the file header, and
// substr(48) the first record header as well. In the last case byte 24 is the first record's
// channel count, turned from 2 into 3; the 19 good records behind it do not save the spool.
INSTANTIATE_TEST_SUITE_P(
    Fields, RecoverDamagedSpool,
    testing::Values(DamagedCase{"Empty", ""}, DamagedCase{"FileHeaderCut", fileHeader(2, 1).substr(0, 15)},
                    DamagedCase{"WrongMagic", "SCVX" + kWhole.substr(4)},
                    DamagedCase{"Version1", "SCVL" + le(1, 4) + kWhole.substr(8)},
                    DamagedCase{"Version3", "SCVL" + le(3, 4) + kWhole.substr(8)},
                    DamagedCase{"FileChannels0", fileHeader(0, 1) + kWhole.substr(16)},
                    DamagedCase{"FileChannels3", fileHeader(3, 1) + kWhole.substr(16)},
                    DamagedCase{"FileChannelsNegative", fileHeader(0xFFFFFFFF, 1) + kWhole.substr(16)},
                    DamagedCase{"FileDi1Flag2", fileHeader(2, 2) + kWhole.substr(16)},
                    // Nothing whole before the damage.
                    DamagedCase{"FirstRecordChannels3", fileHeader(2, 1) + recordHeader(1, 3, 1, 0) + kWhole.substr(48)},
                    DamagedCase{"FirstRecordAlsoCut", fileHeader(2, 1) + recordHeader(1, 7, 100, 0)},
                    DamagedCase{"FirstOfTwentyChannelsBitFlipped", withBitFlipped(kTwenty, 16 + 8, 0)}),
    [](const testing::TestParamInfo<DamagedCase>& case_info) { return std::string(case_info.param.name); });

// One byte in the CSV is enough for a refusal, and both files must come out unchanged. The second
// half then reuses the directory to show that existing is no obstacle when the file is empty.
TEST(Recover, NeverOverwritesACsvThatHoldsAnything) {
  const std::string dir = makeTempDir();
  writeFile(dir + "/capture.capture_spool.bin", kWhole);
  writeFile(dir + "/capture.csv", "x");
  const ToolResult refused = recover(dir, {"frame_rate:1000"});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(refused.err, "Error: CSV exists and is not empty: capture.csv\n");
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(readFile(dir + "/capture.csv"), "x");
  EXPECT_EQ(readFile(dir + "/capture.capture_spool.bin"), kWhole);

  // The empty CSV a killed run leaves is the one to fill.
  writeFile(dir + "/capture.csv", "");
  const ToolResult filled = recover(dir, {"frame_rate:1000"});
  EXPECT_EQ(filled.exit_code, 0) << filled.err;
  EXPECT_EQ(readFile(dir + "/capture.csv"), kWholeCsv);
  EXPECT_EQ(readFile(dir + "/capture.capture_spool.bin"), kWhole);
}

// The spool is itself a file that holds something, so the expected text also shows that this check
// comes before the one for a non-empty CSV.
TEST(Recover, RefusesACsvThatIsTheSpool) {
  const std::string dir = makeTempDir();
  writeFile(dir + "/s.bin", kWhole);
  // "./s.bin" shows that the files are compared, not the spelling of their paths. The loop
  // variable is a std::string because "csv:" + csv would not compile with two character pointers.
  for (const std::string csv : {"s.bin", "./s.bin"}) {
    const ToolResult result = recover(dir, {"spool:s.bin", "frame_rate:1000", "csv:" + csv});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err, "Error: Output paths must differ: spool: and csv: name the same file " + csv + "\n");
    EXPECT_EQ(readFile(dir + "/s.bin"), kWhole);
  }
}

// The directory must still be empty, so the tool may not create the CSV before it has opened the
// spool.
TEST(Recover, MissingSpoolCreatesNoCsv) {
  const std::string dir = makeTempDir();
  const ToolResult result = recover(dir, {"frame_rate:1000"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err, "Error: Cannot open CSV spool for reading: capture.capture_spool.bin (No such file or directory)\n");
  EXPECT_TRUE(fs::is_empty(dir));
}

// The words of one call and the two paths, relative to the run's directory, that they must lead
// to.
struct PathCase {
  std::vector<std::string> words;  // besides frame_rate:
  std::string spool;
  std::string csv;
};

TEST(Recover, SpoolAndCsvDefaults) {
  // The ending is cut only with its leading dot: "run7.capture_spool.bin" gives "run7.csv", while
  // the bare "capture_spool.bin" becomes "capture_spool.bin.csv". A CSV takes the directory of its
  // spool, and of two csv: words the last counts.
  const PathCase cases[] = {
      {{}, "capture.capture_spool.bin", "capture.csv"},
      {{"spool:run7.capture_spool.bin"}, "run7.capture_spool.bin", "run7.csv"},
      {{"spool:old.runs/data.capture_spool.bin"}, "old.runs/data.capture_spool.bin", "old.runs/data.csv"},
      // Any other name keeps its ending, with .csv after it.
      {{"spool:saved.bin"}, "saved.bin", "saved.bin.csv"},
      {{"spool:capture_spool.bin"}, "capture_spool.bin", "capture_spool.bin.csv"},
      {{"csv:out/table.txt"}, "capture.capture_spool.bin", "out/table.txt"},
      {{"csv:first.csv", "spool:x.capture_spool.bin", "csv:second.csv"}, "x.capture_spool.bin", "second.csv"},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.csv);
    const std::string dir = makeTempDir();
    // Both directories exist before the run, because neither writeFile nor this test relies on
    // missing ones being created.
    fs::create_directories(dir + "/old.runs");
    fs::create_directories(dir + "/out");
    writeFile(dir + "/" + c.spool, kWhole);
    std::vector<std::string> words = c.words;
    words.push_back("frame_rate:1000");
    const ToolResult result = recover(dir, words);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out, kWholeReport + "CSV: " + c.csv + "\n");
    EXPECT_EQ(readFile(dir + "/" + c.csv), kWholeCsv);
  }
}

struct WordsCase {
  std::vector<std::string> words;
  std::string message;
};

// Ends in a space, as each user adds the name of the record that was looked for. The tests with a
// run record use it too.
const std::string kMissingRate =
    "Missing frame_rate:<Hz> (the per-channel frame rate of the run's settings), and no run record ";

TEST(Recover, FrameRateAndWordMessages) {
  // The value is echoed exactly as typed, hence the two spaces before -0.0: one from the message,
  // one from the word. 1e999 does not fit in a double and counts as unreadable, while 0x0 is read
  // as a hexadecimal zero and fails on its range.
  const WordsCase cases[] = {
      {{}, kMissingRate + "capture.run.json to read it from"},
      {{"spool:capture.capture_spool.bin"}, kMissingRate + "capture.run.json to read it from"},
      {{"frame_rate:abc"}, "Invalid floating point value for frame_rate: abc"},
      {{"frame_rate:"}, "Invalid floating point value for frame_rate: "},
      {{"frame_rate:62500Hz"}, "Invalid floating point value for frame_rate: 62500Hz"},
      {{"frame_rate:inf"}, "Invalid floating point value for frame_rate: inf"},
      {{"frame_rate:nan"}, "Invalid floating point value for frame_rate: nan"},
      {{"frame_rate:1e999"}, "Invalid floating point value for frame_rate: 1e999"},
      {{"frame_rate:0"}, "frame_rate must be positive and finite: 0"},
      {{"frame_rate:-62500"}, "frame_rate must be positive and finite: -62500"},
      {{"frame_rate: -0.0 "}, "frame_rate must be positive and finite:  -0.0 "},
      // The last value counts, as with corvane's options.
      {{"frame_rate:1000", "frame_rate:0x0"}, "frame_rate must be positive and finite: 0x0"},
      // Words are read left to right: the first bad one is reported.
      {{"frame_rate:x", "spool_path:a"}, "Invalid floating point value for frame_rate: x"},
      {{"spool_path:a", "frame_rate:x"}, "Unknown argument: spool_path:a"},
  };
  for (const WordsCase& c : cases) {
    SCOPED_TRACE(c.message);
    const std::string dir = makeTempDir();
    // A good spool is in place, so the words are the sole cause of the error.
    writeFile(dir + "/capture.capture_spool.bin", kWhole);
    const ToolResult result = recover(dir, c.words);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err, "Error: " + c.message + "\n");
    EXPECT_EQ(result.out, "");
    EXPECT_FALSE(fs::exists(dir + "/capture.csv"));
  }
  const std::string dir = makeTempDir();
  writeFile(dir + "/capture.capture_spool.bin", kWhole);
  // A zero that a later word replaces is no error, so the range can be judged only once the words
  // have been read, whereas a value that is no number is reported in its turn.
  EXPECT_EQ(recover(dir, {"frame_rate:0", "frame_rate:1e3"}).exit_code, 0);
  EXPECT_EQ(readFile(dir + "/capture.csv"), kWholeCsv);
}

TEST(Recover, HelpWordsPrintTheUsageWhoseExampleRuns) {
  for (const std::string help : {"help", "--help", "-h"}) {
    SCOPED_TRACE(help);
    const std::string dir = makeTempDir();
    // Help stands between a good word and a bad one, and must win over the bad one. With no spool
    // in the directory, anything but the usage would end in an error.
    const ToolResult result = recover(dir, {"frame_rate:1000", help, "frame_rate:x"});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(result.out.starts_with(
        "Usage:\n  corvane-recover [spool:capture.capture_spool.bin] [frame_rate:62500] [csv:capture.csv]\n"))
        << result.out;
    EXPECT_TRUE(fs::is_empty(dir));
  }

  const std::string usage = recover(makeTempDir(), {"help"}).out;
  // Includes the indent and the program's name, so what follows up to the line's end is just the
  // arguments.
  const std::string heading = "Example:\n  corvane-recover ";
  const std::size_t at = usage.find(heading);
  // Must stop the test here: the offsets below would be computed from npos.
  ASSERT_NE(at, std::string::npos) << usage;
  std::vector<std::string> words;
  // The start is at + heading.size(), and the length is the position of the next line break minus
  // that start.
  std::istringstream line(usage.substr(at + heading.size(), usage.find('\n', at + heading.size()) - at - heading.size()));
  for (std::string word; line >> word;) words.push_back(word);
  EXPECT_EQ(words, (std::vector<std::string>{"spool:chirp.capture_spool.bin", "frame_rate:62500", "csv:chirp.csv"}));
  const std::string dir = makeTempDir();
  writeFile(dir + "/chirp.capture_spool.bin", kWhole);
  const ToolResult example = recover(dir, words);
  EXPECT_EQ(example.exit_code, 0) << example.err;
  EXPECT_EQ(example.out, kWholeReport + "CSV: chirp.csv\n");
  // The example runs at 62500 Hz but kWholeCsv is written for 1000 Hz. The first row agrees at any
  // rate because its times are zero; the second would have 0.000016 s instead of 0.001.
  EXPECT_TRUE(readFile(dir + "/chirp.csv").starts_with(kColumns + "1,0,0,0.000000000,0.000000000,0.500000000,"));
}

// The run's record beside the spool gives the frame rate: a frame_rate: word may repeat it but
// not say otherwise, and a record without a usable rate is refused whatever the words say.
struct RecordCase {
  const char* name;
  std::string record_name;  // beside the spool
  std::string record;       // its text; empty: no record
  std::vector<std::string> words;
  std::string error;  // empty: the conversion succeeds
};

void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.name; }

class RecoverWithTheRunsRecord : public testing::TestWithParam<RecordCase> {};

TEST_P(RecoverWithTheRunsRecord, TakesItsFrameRate) {
  const RecordCase& c = GetParam();
  const std::string dir = makeTempDir();
  fs::create_directories(dir + "/old.runs");
  // The paths are worked out from the words as the tool is expected to do it, so a case need not
  // repeat them.
  std::string spool = "capture.capture_spool.bin";
  std::string csv;
  for (const std::string& word : c.words) {
    if (word.starts_with("spool:")) spool = word.substr(6);
    if (word.starts_with("csv:")) csv = word.substr(4);
  }
  // "old.runs/take.capture_spool.bin" gives "old.runs/take.csv". With another ending rfind returns
  // npos, and substr then keeps the whole name.
  if (csv.empty()) csv = spool.substr(0, spool.rfind(".capture_spool.bin")) + ".csv";
  writeFile(dir + "/" + spool, kWhole);
  if (!c.record.empty()) writeFile(dir + "/" + c.record_name, c.record);
  const ToolResult result = recover(dir, c.words);
  // Refusals end the test here, after checking that no CSV was created.
  if (!c.error.empty()) {
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err, "Error: " + c.error + "\n");
    EXPECT_EQ(result.out, "");
    EXPECT_FALSE(fs::exists(dir + "/" + csv));
    return;
  }
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, kWholeReport + "CSV: " + csv + "\n");
  EXPECT_EQ(readFile(dir + "/" + csv), kWholeCsv);
}

// The rates of a record as corvane writes them; kWholeCsv is the spool at 1000 Hz.
std::string recordWithRate(const std::string& rate) {
  // The command line holds an escaped "frameRateHz": 5 inside a string, and adcRateHz is 2000, so
  // a plain text search for the name or a mix-up of the two rates would give wrong times. The rate
  // goes in as raw text, so it must be a valid JSON number.
  return "{\n  \"tool\": \"corvane\",\n  \"commandLine\": [\n    \"corvane\",\n    \"x\\\"frameRateHz\\\": 5\"\n  ],\n"
         "  \"frameRateHz\": " + rate + ",\n  \"adcRateHz\": 2000,\n  \"channelCount\": 2\n}\n";
}

// Rates are compared as numbers: 1e3 agrees with 1000, but 44100 does not match 44100.5, so
// nothing is rounded. A record rate of 0 is refused even though the word gives a good one. The
// record's name follows the CSV's rule: "saved.bin" keeps its ending and gives
// "saved.bin.run.json".
INSTANTIATE_TEST_SUITE_P(
    Records, RecoverWithTheRunsRecord,
    testing::Values(
        RecordCase{"RateFromTheRecord", "capture.run.json", recordWithRate("1000"), {}, ""},
        RecordCase{"SameRateGiven", "capture.run.json", recordWithRate("1000"), {"frame_rate:1e3"}, ""},
        RecordCase{"RecordBesideANamedSpool", "old.runs/take.run.json", recordWithRate("1000"),
                   {"spool:old.runs/take.capture_spool.bin"}, ""},
        RecordCase{"RecordOfASpoolWithAnotherEnding", "saved.bin.run.json", recordWithRate("1000"),
                   {"spool:saved.bin", "csv:saved.csv"}, ""},
        // A record beside another spool is not this spool's.
        RecordCase{"RecordOfAnotherSpool", "other.run.json", recordWithRate("1000"), {},
                   kMissingRate + "capture.run.json to read it from"},
        RecordCase{"OtherRateGiven", "capture.run.json", recordWithRate("1000"), {"frame_rate:62500"},
                   "frame_rate:62500 differs from the run's record capture.run.json (1000)"},
        RecordCase{"FractionalRateDiffers", "capture.run.json", recordWithRate("44100.5"), {"frame_rate:44100"},
                   "frame_rate:44100 differs from the run's record capture.run.json (44100.5)"},
        RecordCase{"RecordWithoutARate", "capture.run.json", "{\n  \"tool\": \"corvane\"\n}\n", {},
                   "No usable frameRateHz in the run's record capture.run.json"},
        RecordCase{"RecordWithARateOfZero", "capture.run.json", recordWithRate("0"), {"frame_rate:1000"},
                   "No usable frameRateHz in the run's record capture.run.json"},
        RecordCase{"RecordCutShort", "capture.run.json", "{\n  \"tool\": \"corv", {},
                   "No usable frameRateHz in the run's record capture.run.json"}),
    [](const testing::TestParamInfo<RecordCase>& case_info) { return std::string(case_info.param.name); });

}  // namespace
