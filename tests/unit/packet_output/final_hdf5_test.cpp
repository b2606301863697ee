// The HDF5 file of a spool from the pass that writes the CSV: every value the spool's double bit
// for bit in the CSV's row order, a row a packet from the packet table (one it lacks marked
// unknown), the root from the run's record; with no CSV, the same file.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "packet_output/csv_piece.h"
#include "packet_output/final_csv.h"
#include "packet_output/final_hdf5.h"
#include "record/spool_file.h"
#include "shared/held_file.h"
#include "shared/program_version.h"
#include "support/scratch_dir.h"
#include "unit/hdf5/hdf5_reading.h"

namespace {

// Twice the frame rate of 125000 that convert passes to the conversion. Packet start positions are
// counted at this rate, so position 40 is expected back as 40 / 250000 = 0.00016 s.
constexpr double kAdcRate = 250000.0;

// The same arguments give the same packet each time, which lets a test rebuild the expected values
// instead of keeping the ones it wrote. CH2 is scaled to 1e-7, where nine decimals keep three
// digits at most. DI1 changes level every seven frames: 0 for frames 0 to 6, 1 for frames 7 to 13.
Packet packetOf(uint64_t index, uint64_t frames, double seed) {
  Packet packet;
  packet.index = index;
  packet.channel_count = 2;
  packet.has_di1_trace = true;
  for (uint64_t i = 0; i < frames; ++i) {
    packet.ch1.push_back(std::sin(seed + static_cast<double>(i)) / 3.0);
    packet.ch2.push_back(-std::cos(seed * static_cast<double>(i)) * 1e-7);
    packet.di1.push_back(static_cast<uint8_t>((i / 7) % 2));
  }
  return packet;
}

// Packets that end inside a piece, one longer than a piece, one of a single frame, values
// whose text would hide their last bits, and a last packet whose table row the kill took.
std::vector<Packet> packets() {
  // The indexes 1 to 4 and these frame counts are spelled out again in the expected packet
  // columns, so a change here has to be made there too.
  std::vector<Packet> list = {packetOf(1, 5, 0.5), packetOf(2, kCsvPieceRows + 3, 1.25), packetOf(3, 1, 2.0),
                              packetOf(4, 2, 3.0)};
  // -0.0 equals 0.0 under ==, so only its bits show a lost sign. The smallest denormal prints as
  // 0.000000000 with nine decimals, and 0.1 + 0.2 prints as 0.300000000 although it is not the
  // double nearest 0.3.
  list[0].ch1[1] = -0.0;
  list[0].ch1[2] = std::numeric_limits<double>::denorm_min();
  list[0].ch2[3] = 0.1 + 0.2;
  return list;
}

// Each row holds the packet index, the code of the close reason, the number expected in
// packet_zeroed and the start position. {2, 1, 0, 900} must come back as "duration limit", 0 and
// 900 / 250000 = 0.0036 s. Packet 4 has no row here.
const PacketRow kRows[] = {{1, 0, 3, 40}, {2, 1, 0, 900}, {3, 2, 1, 1000000}};

// What one conversion left on disk, read back whole, and the number of packets for which the table
// held no row.
struct Written {
  std::string csv;
  std::string hdf5;
  uint64_t without_row = 0;
};

// The failed outcome and its error are expected joined in one attribute, and the lists of settings
// and device lines joined by newlines. One argument contains a space, so the command line must be
// kept as an array to survive unchanged.
RunRecord runRecord() {
  RunRecord record;
  record.tool = "corvane";
  record.command_line = {"corvane", "format:both", "csv:a b.csv"};
  record.start_time_utc = "2027-01-02T03:04:05.000006Z";
  record.end_time_utc = "2027-01-02T03:04:07.000008Z";
  record.outcome = RunOutcome::failed;
  record.error = "X502_Recv failed";
  record.frame_rate_hz = 125000;
  record.adc_rate_hz = kAdcRate;
  record.channel_count = 2;
  record.adc_range_v = 0.2;
  record.settings = {"Capture settings:", "  clock source: internal"};
  record.device = {"Device: E502", "Serial: SIM00001"};
  return record;
}

// The spool and its table as a run leaves them, converted by the final pass into what `format`
// writes.
Written convert(const ScratchDir& dir, OutputFormat format, unsigned workers) {
  const OutputFiles files{dir.file("capture.csv"), "", "", "", dir.file("capture.h5"), format};
  {
    // The inner block ends the spool object's life before the conversion opens the same file by
    // its path.
    SpoolFile spool(files);
    initSpool(spool, 2, true, {kAdcRate, true});
    const std::vector<Packet> list = packets();
    // Packets past the end of kRows are appended with a row for index 99, which belongs to no
    // packet. Packet 4 therefore finds no row of its own, and packetsWithoutRow is expected to
    // return 1.
    for (std::size_t i = 0; i < list.size(); ++i)
      appendSpoolRecord(spool, list[i], i < std::size(kRows) ? kRows[i] : PacketRow{99, 0, 0, 0});
  }
  Written written;
  {
    HeldFile csv(files.csv_path, "csv: ");
    HeldFile part(files.hdf5_path + ".part", "part: ");
    part.discardUnlessCommitted();
    FinalHdf5 hdf5(part, files.hdf5_path, runRecord());
    // Without a CSV format the pass gets a null CSV pointer, while the HDF5 writer takes part in
    // either case.
    writeFinalOutputs(SpoolFile::pathFor(files), writesCsv(format) ? &csv : nullptr, files.csv_path, &hdf5, 125000,
                      SpoolSource::this_run, workers);
    hdf5.finish(nullptr);
    written.without_row = hdf5.packetsWithoutRow();
  }
  EXPECT_FALSE(std::filesystem::exists(files.hdf5_path + ".part"));
  // A file that cannot be opened reads as an empty string here, so an empty csv does not tell a
  // missing file from an empty one.
  std::ifstream csv(files.csv_path, std::ios::binary), hdf5(files.hdf5_path, std::ios::binary);
  written.csv.assign(std::istreambuf_iterator<char>(csv), {});
  written.hdf5.assign(std::istreambuf_iterator<char>(hdf5), {});
  return written;
}

// Comparing bits instead of doubles tells -0.0 from 0.0 and would also let equal NaNs match.
std::vector<uint64_t> bitsOf(const std::vector<double>& values) {
  std::vector<uint64_t> bits;
  for (double value : values) bits.push_back(std::bit_cast<uint64_t>(value));
  return bits;
}

template <class T>
std::vector<T> column(const ReadId& file, const char* name, hid_t file_type, hid_t memory_type) {
  // HDF5 converts to the memory type while reading, so the values alone would not reveal a wrong
  // type in the file. The stored type is checked on its own for that reason.
  const ReadId dataset = openDataset(file, name);
  EXPECT_TRUE(storedAs(dataset, file_type)) << name;
  return readAll<T>(dataset, memory_type);
}

// One CSV column's text, row by row.
std::vector<std::string> csvColumn(const std::string& csv, std::size_t column_number) {
  std::vector<std::string> values;
  std::istringstream lines(csv);
  std::string line;
  // The column line is read and dropped, so element 0 is the first data row.
  std::getline(lines, line);
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string field;
    // Columns count from zero. Each getline overwrites field, so after column_number + 1 reads it
    // holds the wanted one: 2 is global_frame_index, 5 is ch1_v and 6 is ch2_v.
    for (std::size_t i = 0; i <= column_number; ++i) std::getline(fields, field, ',');
    values.push_back(field);
  }
  return values;
}

std::vector<std::string> nineDecimals(const std::vector<double>& values) {
  std::vector<std::string> texts;
  char text[64];
  for (double value : values) {
    std::snprintf(text, sizeof text, "%.9f", value);
    texts.push_back(text);
  }
  return texts;
}

// The parameter is the number of workers given to the conversion. The expectations do not depend
// on it, so one worker and three must produce the same content.
class FinalHdf5File : public testing::TestWithParam<unsigned> {};

TEST_P(FinalHdf5File, HoldsTheSpoolsValuesAndAPacketRowEach) {
  const ScratchDir dir;
  const Written written = convert(dir, OutputFormat::both, GetParam());
  EXPECT_EQ(written.without_row, 1u);

  std::vector<double> ch1, ch2;
  std::vector<uint8_t> di1;
  // The expected columns are the packets' samples end to end, with nothing between packets.
  for (const Packet& packet : packets()) {
    ch1.insert(ch1.end(), packet.ch1.begin(), packet.ch1.end());
    ch2.insert(ch2.end(), packet.ch2.begin(), packet.ch2.end());
    di1.insert(di1.end(), packet.di1.begin(), packet.di1.end());
  }
  const ReadId file = openForReading(dir.file("capture.h5"));
  const auto stored_ch1 = column<double>(file, "ch1_v", H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE);
  const auto stored_ch2 = column<double>(file, "ch2_v", H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE);
  EXPECT_EQ(bitsOf(stored_ch1), bitsOf(ch1));
  EXPECT_EQ(bitsOf(stored_ch2), bitsOf(ch2));
  EXPECT_EQ(column<uint8_t>(file, "di1", H5T_STD_U8LE, H5T_NATIVE_UINT8), di1);
  // The CSV of the same pass, row for row.
  EXPECT_EQ(csvColumn(written.csv, 5), nineDecimals(stored_ch1));
  EXPECT_EQ(csvColumn(written.csv, 6), nineDecimals(stored_ch2));

  const auto u64 = [&](const char* name) { return column<uint64_t>(file, name, H5T_STD_U64LE, H5T_NATIVE_UINT64); };
  EXPECT_EQ(u64("packet_index"), (std::vector<uint64_t>{1, 2, 3, 4}));
  // Each first frame is the sum of the frame counts before it: 0, then 5, then 5 + (kCsvPieceRows
  // + 3), then one more for the single-frame packet.
  EXPECT_EQ(u64("packet_first_frame"), (std::vector<uint64_t>{0, 5, 5 + kCsvPieceRows + 3, 5 + kCsvPieceRows + 4}));
  EXPECT_EQ(u64("packet_frames"), (std::vector<uint64_t>{5, kCsvPieceRows + 3, 1, 2}));
  EXPECT_EQ(u64("packet_zeroed"), (std::vector<uint64_t>{3, 0, 1, 0}));
  EXPECT_EQ(readAllStrings(openDataset(file, "packet_close_reason")),
            (std::vector<std::string>{"DI_SYN2 edge", "duration limit", "user stop", "unknown"}));
  const auto starts = column<double>(file, "packet_start_s", H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE);
  // The size must hold before the elements are indexed. The quotients can be compared exactly
  // because both sides are meant to be the same division of two doubles; the packet without a row
  // has NaN, which needs isnan as it equals nothing.
  ASSERT_EQ(starts.size(), 4u);
  EXPECT_EQ(starts[0], 40 / kAdcRate);
  EXPECT_EQ(starts[1], 900 / kAdcRate);
  EXPECT_EQ(starts[2], 1000000 / kAdcRate);
  EXPECT_TRUE(std::isnan(starts[3]));
  // Every global frame index of a packet's first row in the CSV is its packet_first_frame.
  const std::vector<std::string> global = csvColumn(written.csv, 2);
  EXPECT_EQ(global.at(5 + kCsvPieceRows + 3), std::to_string(5 + kCsvPieceRows + 3));

  for (const auto& [name, units] : std::vector<std::pair<const char*, const char*>>{
           {"ch1_v", "V"}, {"ch2_v", "V"}, {"di1", "1"}, {"packet_index", "1"}, {"packet_first_frame", "1"},
           {"packet_frames", "1"}, {"packet_zeroed", "1"}, {"packet_start_s", "s"}})
    EXPECT_EQ(stringAttribute(openDataset(file, name).get(), "units"), units) << name;
}

TEST_P(FinalHdf5File, TakesItsRootFromTheRunsRecord) {
  const ScratchDir dir;
  convert(dir, OutputFormat::both, GetParam());
  const ReadId file = openForReading(dir.file("capture.h5"));
  const hid_t root = file.get();
  EXPECT_EQ(stringAttribute(root, "tool"), "corvane");
  EXPECT_EQ(stringAttribute(root, "version"), projectVersion());
  EXPECT_EQ(stringAttribute(root, "start_time_utc"), "2027-01-02T03:04:05.000006Z");
  EXPECT_EQ(stringAttribute(root, "end_time_utc"), "2027-01-02T03:04:07.000008Z");
  EXPECT_EQ(stringAttribute(root, "outcome"), "failed: X502_Recv failed");
  EXPECT_EQ(stringArrayAttribute(root, "command_line"), runRecord().command_line);
  EXPECT_EQ(stringAttribute(root, "settings"), "Capture settings:\n  clock source: internal");
  EXPECT_EQ(stringAttribute(root, "device"), "Device: E502\nSerial: SIM00001");
  EXPECT_EQ(numberAttribute<double>(root, "frame_rate_hz", H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE), 125000.0);
  EXPECT_EQ(numberAttribute<double>(root, "adc_rate_hz", H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE), kAdcRate);
  EXPECT_EQ(numberAttribute<uint64_t>(root, "channel_count", H5T_STD_U64LE, H5T_NATIVE_UINT64), 2u);
  EXPECT_EQ(numberAttribute<double>(root, "adc_range_v", H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE), 0.2);
}

// No text is formatted without a CSV, and the HDF5 file is the same to the byte.
TEST_P(FinalHdf5File, WithoutACsvIsTheSameFile) {
  // Two folders keep the second conversion from overwriting the first one's files, which have the
  // same names.
  const ScratchDir both_dir, hdf5_dir;
  const Written both = convert(both_dir, OutputFormat::both, GetParam());
  const Written alone = convert(hdf5_dir, OutputFormat::hdf5, GetParam());
  EXPECT_EQ(alone.csv, "");
  EXPECT_FALSE(both.csv.empty());
  // The contents are compared inside EXPECT_TRUE so that a failure reports the two sizes rather
  // than dumping binary data.
  EXPECT_TRUE(alone.hdf5 == both.hdf5) << "sizes " << alone.hdf5.size() << " and " << both.hdf5.size();
}

INSTANTIATE_TEST_SUITE_P(Workers, FinalHdf5File, testing::Values(1u, 3u));

}  // namespace
