// GateHdf5Writer: each window's values reach the file bit for bit, windows longer than one of
// its buffers included, each row NaN past its own length, with its length and its start in
// seconds of ADC samples; a write that fails on the writing thread is told to the caller.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "gate/gate_hdf5.h"
#include "support/file_size_limit.h"
#include "support/scratch_dir.h"
#include "unit/hdf5/hdf5_reading.h"

namespace {

struct Window {
  std::vector<double> ch1;
  std::vector<double> ch2;
  std::uint64_t start_frame;
};

GateHdf5Rates rates() { return {2000000.0, 20000.0, 10, 5.0, 25.0}; }

RunRecord endedRecord() {
  RunRecord record;
  record.tool = "tessira";
  record.command_line = {"tessira", "format:hdf5"};
  record.channel_count = 2;
  record.frame_rate_hz = 1000000.0;
  return record;
}

// Values whose text would lose bits: thirds, the smallest subnormal, a negative zero, a huge one.
std::vector<double> awkward(std::size_t length, double seed) {
  std::vector<double> values(length);
  for (std::size_t k = 0; k < length; ++k) values[k] = seed / 3.0 + static_cast<double>(k) * 1e-7;
  if (length > 3) {
    values[1] = std::numeric_limits<double>::denorm_min();
    values[2] = -0.0;
    values[3] = -1.7976931348623157e308;
  }
  return values;
}

TEST(GateHdf5Writer, EachWindowIsARowOfItsOwnBitsPaddedWithNan) {
  const ScratchDir dir;
  const std::string path = dir.file("tessira.h5");
  // 20000 values a channel fill a buffer of the pool twice and a half.
  const std::vector<Window> windows = {{awkward(25, 1), awkward(25, -2), 10},
                                       {awkward(20000, 3), awkward(20000, 4), 80},
                                       {awkward(1, 5), awkward(1, 6), 20100},
                                       {awkward(7, 7), awkward(7, 8), std::uint64_t{1} << 40}};
  {
    platform::OutputFile out(path);
    GateHdf5Writer writer(out, path, rates());
    for (const Window& window : windows) writer.add(window.ch1, window.ch2, window.start_frame);
    writer.end(endedRecord(), "2027-01-03T22:05:11.123456Z", RunOutcome::completed, nullptr);
    ASSERT_TRUE(out.close());
  }
  const ReadId file = openForReading(path);
  for (const char* name : {"ch1_v", "ch2_v"}) {
    SCOPED_TRACE(name);
    const ReadId dataset = openDataset(file, name);
    EXPECT_TRUE(storedAs(dataset, H5T_IEEE_F64LE));
    EXPECT_EQ(shapeOf(dataset).dims, (std::vector<hsize_t>{4, 20000}));
    const std::vector<double> values = readAll<double>(dataset, H5T_NATIVE_DOUBLE);
    for (std::size_t w = 0; w < windows.size(); ++w) {
      const std::vector<double>& written = name == std::string("ch1_v") ? windows[w].ch1 : windows[w].ch2;
      for (std::size_t k = 0; k < 20000; ++k) {
        const double stored = values[w * 20000 + k];
        if (k < written.size())
          ASSERT_EQ(std::bit_cast<std::uint64_t>(stored), std::bit_cast<std::uint64_t>(written[k]))
              << "window " << w << " sample " << k;
        else
          ASSERT_TRUE(std::isnan(stored)) << "window " << w << " sample " << k;
      }
    }
  }
  const ReadId lengths = openDataset(file, "window_length");
  EXPECT_TRUE(storedAs(lengths, H5T_STD_U32LE));
  EXPECT_EQ(readAll<std::uint32_t>(lengths, H5T_NATIVE_UINT32), (std::vector<std::uint32_t>{25, 20000, 1, 7}));
  // Two ADC samples a frame at the 2 MHz clock.
  EXPECT_EQ(readAll<double>(openDataset(file, "window_start_s"), H5T_NATIVE_DOUBLE),
            (std::vector<double>{20 / 2e6, 160 / 2e6, 40200 / 2e6, static_cast<double>(std::uint64_t{1} << 41) / 2e6}));
}

// Far more windows than the pool holds at once, of lengths that go up and down: what comes out
// is what went in, in order.
TEST(GateHdf5Writer, ManyWindowsComeOutInTheirOrder) {
  const ScratchDir dir;
  const std::string path = dir.file("tessira.h5");
  std::vector<std::uint32_t> lengths;
  {
    platform::OutputFile out(path);
    GateHdf5Writer writer(out, path, rates());
    for (std::uint32_t w = 0; w < 3000; ++w) {
      const std::uint32_t length = 1 + (w * 7919) % 3000;
      lengths.push_back(length);
      const std::vector<double> ch1(length, static_cast<double>(w));
      const std::vector<double> ch2(length, -static_cast<double>(w));
      writer.add(ch1, ch2, w);
    }
    writer.end(endedRecord(), "", RunOutcome::stopped_by_user, nullptr);
    ASSERT_TRUE(out.close());
  }
  const ReadId file = openForReading(path);
  EXPECT_EQ(readAll<std::uint32_t>(openDataset(file, "window_length"), H5T_NATIVE_UINT32), lengths);
  const ReadId ch2 = openDataset(file, "ch2_v");
  const hsize_t width = shapeOf(ch2).dims[1];
  EXPECT_EQ(width, 3000u);
  const std::vector<double> values = readAll<double>(ch2, H5T_NATIVE_DOUBLE);
  for (std::size_t w = 0; w < lengths.size(); ++w) {
    ASSERT_EQ(values[w * width], -static_cast<double>(w)) << w;
    ASSERT_EQ(values[w * width + lengths[w] - 1], -static_cast<double>(w)) << w;
    if (lengths[w] < width) {
      ASSERT_TRUE(std::isnan(values[w * width + lengths[w]])) << w;
    }
  }
}

TEST(GateHdf5Writer, AFailedWriteIsToldByTheNextCallWithTheFilesLine) {
  const ScratchDir dir;
  const std::string path = dir.file("tessira.h5");
  platform::OutputFile out(path);
  std::string line = "(no exception)";
  {
    const FileSizeLimit limit(64 << 10);
    ASSERT_TRUE(limit.set());
    GateHdf5Writer writer(out, path, rates());
    const std::vector<double> values(5000, 0.25);
    try {
      for (int w = 0; w < 200; ++w) writer.add(values, values, static_cast<std::uint64_t>(w) * 10000);
      writer.end(endedRecord(), "", RunOutcome::completed, nullptr);
    } catch (const std::exception& error) {
      line = error.what();
    }
    EXPECT_TRUE(writer.failed());
    // Told again, however it is asked.
    EXPECT_THROW(writer.waitForQueuedWrites(), std::runtime_error);
  }
  EXPECT_EQ(line, "Cannot write HDF5 file: " + path + " (File too large)");
}

}  // namespace
