// What the HDF5 writer leaves in its file, read back with HDF5's own reader as any other program
// would: each dataset's type, shape and values bit for bit, NaN past a short row, strings and
// attributes; the same bytes for the same input; a file that opens after a flush.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <thread>

#include "hdf5/hdf5_writer.h"
#include "support/hdf5_sample.h"
#include "support/scratch_dir.h"
#include "unit/hdf5/hdf5_reading.h"

namespace {

// Writes files through Hdf5Writer and reads them back with the helpers of hdf5_reading.h,
// comparing stored types, extents and contents. The tests share generators of input values, a
// helper that appends them in uneven blocks and one that checks a whole column. Doubles are
// compared by their bytes, because NaN never equals itself and -0.0 equals 0.0 under ==. In most
// tests the writer is closed first, then the output, and only then is the file opened for reading;
// the last test leaves out the close on purpose. Text, rows, attributes and repeatable bytes have
// tests of their own.
template <class T>
bool sameBits(const std::vector<T>& a, const std::vector<T>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

// Values of every bit pattern that a conversion or a rounding would change.
std::vector<double> awkwardDoubles(std::size_t count) {
  // Eight entries, matching the i % 8 below; a change in their number must be carried over to the
  // index and to the pattern of sixteen.
  const double specials[] = {0.0,
                             -0.0,
                             std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::denorm_min(),
                             std::numeric_limits<double>::max(),
                             -1.0 / 3.0};
  std::vector<double> values;
  for (std::size_t i = 0; i < count; ++i) {
    // Runs of eight specials alternate with eight ordinary values: i = 2 gives NaN, i = 8 gives
    // 0.008 - 7.0 = -6.992, and i = 16 starts the specials again. A count of 20 therefore ends in
    // four specials.
    values.push_back(i % 16 < 8 ? specials[i % 8] : static_cast<double>(i) * 1e-3 - 7.0);
  }
  return values;
}

// Multiples of step that wrap around in the unsigned type, so that the whole range of bits gets
// used. With std::uint8_t and step 3, i = 85 gives 255 and i = 86 gives 258, stored as 2. The
// outer cast is needed because small types are multiplied as int.
template <class T>
std::vector<T> counting(std::size_t count, T step) {
  std::vector<T> values;
  for (std::size_t i = 0; i < count; ++i) values.push_back(static_cast<T>(static_cast<T>(i) * step));
  return values;
}

// Blocks of one value, of a few, and larger than several chunks, appended one after another.
template <class T>
void appendInBlocks(Hdf5Column<T>& column, const std::vector<T>& values) {
  std::size_t at = 0;
  // For 400000 values the blocks are 1, 7 and 200000, and the rest after the loop is 199992. The
  // input needs at least 15 values: with 14 the three blocks would already take 15, and subspan
  // past the end is undefined.
  for (const std::size_t block : {std::size_t{1}, std::size_t{7}, values.size() / 2}) {
    column.append(std::span<const T>(values).subspan(at, block));
    at += block;
  }
  column.append(std::span<const T>(values).subspan(at));
}

// file_type is the exact type the dataset must have on disk, while memory_type is what HDF5
// converts to on reading and must match T, since readAll hands HDF5 a buffer of T.
template <class T>
void expectColumn(const ReadId& file, const std::string& name, hid_t file_type, hid_t memory_type,
                  const std::vector<T>& expected) {
  SCOPED_TRACE(name);
  const ReadId dataset = openDataset(file, name);
  EXPECT_TRUE(storedAs(dataset, file_type));
  const Shape shape = shapeOf(dataset);
  EXPECT_EQ(shape.dims, std::vector<hsize_t>{expected.size()});
  // An unlimited largest extent is what lets a column grow with each append, and it must also hold
  // for a column that stayed empty.
  EXPECT_EQ(shape.max_dims, std::vector<hsize_t>{H5S_UNLIMITED});
  // Comparing inside EXPECT_TRUE keeps hundreds of thousands of values out of a failure message;
  // the trace above still names the column.
  EXPECT_TRUE(sameBits(readAll<T>(dataset, memory_type), expected));
}

TEST(Hdf5Writer, ColumnsHoldEveryValueBitForBitInTheirOwnType) {
  const ScratchDir dir;
  const std::string path = dir.file("columns.h5");
  const auto doubles = awkwardDoubles(400000);
  const auto bytes = counting<std::uint8_t>(300000, 3);
  const auto words = counting<std::uint32_t>(5000, 4000000007u);
  auto longs = counting<std::uint64_t>(3000, 0x9e3779b97f4a7c15u);
  // All 64 bits set: a detour through a signed integer or a double would not keep this value.
  longs.push_back(std::numeric_limits<std::uint64_t>::max());
  const auto few = awkwardDoubles(20);
  {
    platform::OutputFile out(path);
    Hdf5Writer writer(out, path);
    appendInBlocks(writer.column<double>("ch1_v", Hdf5Volume::samples), doubles);
    appendInBlocks(writer.column<std::uint8_t>("di1", Hdf5Volume::samples), bytes);
    appendInBlocks(writer.column<std::uint32_t>("frames", Hdf5Volume::records), words);
    appendInBlocks(writer.column<std::uint64_t>("packet_index", Hdf5Volume::records), longs);
    auto& one_by_one = writer.column<double>("start_s", Hdf5Volume::records);
    // Uses the append of a single value, where the columns above go through spans.
    for (const double value : few) one_by_one.append(value);
    EXPECT_EQ(one_by_one.size(), few.size());
    // Created but never appended to; the dataset must still exist in the file, with its type and
    // an extent of 0.
    writer.column<double>("never_written", Hdf5Volume::samples);
    writer.close();
    ASSERT_TRUE(out.close());
  }
  const ReadId file = openForReading(path);
  expectColumn(file, "ch1_v", H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, doubles);
  expectColumn(file, "di1", H5T_STD_U8LE, H5T_NATIVE_UINT8, bytes);
  expectColumn(file, "frames", H5T_STD_U32LE, H5T_NATIVE_UINT32, words);
  expectColumn(file, "packet_index", H5T_STD_U64LE, H5T_NATIVE_UINT64, longs);
  expectColumn(file, "start_s", H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, few);
  expectColumn(file, "never_written", H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, std::vector<double>{});
}

TEST(Hdf5Writer, TextColumnsHoldUtf8StringsOfAnyLength) {
  const ScratchDir dir;
  const std::string path = dir.file("text.h5");
  // An empty string and characters of two and three bytes in UTF-8, so a length counted in
  // characters instead of bytes would show.
  std::vector<std::string> texts = {"DI_SYN2 edge", "", "user stop", "\u00b5s \u2713 \u65e5\u672c"};
  texts.push_back(std::string(100000, 'x'));
  for (int i = 0; i < 600; ++i) texts.push_back("packet " + std::to_string(i));  // several chunks
  {
    platform::OutputFile out(path);
    Hdf5Writer writer(out, path);
    auto& reasons = writer.textColumn("close_reason");
    reasons.append(texts[0]);
    // Entries 1 to 4, which take in the empty string and the one of 100000 characters; entry 0
    // went in alone, and the 600 short ones follow from entry 5, for 605 in all.
    reasons.append(std::span<const std::string>(texts).subspan(1, 4));
    reasons.append(std::span<const std::string>(texts).subspan(5));
    EXPECT_EQ(reasons.size(), texts.size());
    writer.close();
    ASSERT_TRUE(out.close());
  }
  const ReadId file = openForReading(path);
  const ReadId dataset = openDataset(file, "close_reason");
  const ReadId stored(H5Dget_type(dataset.get()), H5Tclose);
  EXPECT_TRUE(storedAsUtf8Text(stored.get()));
  EXPECT_EQ(shapeOf(dataset).dims, std::vector<hsize_t>{texts.size()});
  EXPECT_EQ(readAllStrings(dataset), texts);
}

// Rows as gate windows come: of the expected width, shorter, longer, empty, and one far wider
// than the chunks the cache holds, whose earlier rows must still read NaN past their length.
TEST(Hdf5Writer, RowsReadNaNPastTheirOwnLength) {
  const ScratchDir dir;
  const std::string path = dir.file("rows.h5");
  std::vector<std::vector<double>> rows;
  // The first row fits the expected width of 100, the next two are shorter, 103 and 40000 each
  // widen the dataset, and 5 comes after the widening, so its padding is made at the full width.
  for (const std::size_t length : {100u, 98u, 0u, 103u, 40000u, 5u}) {
    rows.push_back(awkwardDoubles(length));
    // awkwardDoubles puts a NaN at index 2 and every 16 after it; with those replaced, a NaN
    // within a row's own length can only be an error.
    for (double& value : rows.back()) value = std::isnan(value) ? 1.5 : value;  // NaN only as padding
  }
  {
    platform::OutputFile out(path);
    Hdf5Writer writer(out, path);
    auto& windows = writer.rows("window_ch1_v", 100);
    for (const auto& row : rows) windows.append(row);
    EXPECT_EQ(windows.rows(), rows.size());
    EXPECT_EQ(windows.width(), 40000u);
    writer.close();
    ASSERT_TRUE(out.close());
  }
  const ReadId file = openForReading(path);
  const ReadId dataset = openDataset(file, "window_ch1_v");
  EXPECT_TRUE(storedAs(dataset, H5T_IEEE_F64LE));
  const Shape shape = shapeOf(dataset);
  EXPECT_EQ(shape.dims, (std::vector<hsize_t>{rows.size(), 40000}));
  EXPECT_EQ(shape.max_dims, (std::vector<hsize_t>{H5S_UNLIMITED, H5S_UNLIMITED}));
  const auto values = readAll<double>(dataset, H5T_NATIVE_DOUBLE);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    // The values come back as one flat array, row after row, each 40000 wide. Row 3, with 103
    // values, starts at 120000 and its own part ends before 120103.
    const std::vector<double> stored(values.begin() + static_cast<std::ptrdiff_t>(r * 40000),
                                     values.begin() + static_cast<std::ptrdiff_t>(r * 40000 + rows[r].size()));
    EXPECT_TRUE(sameBits(stored, rows[r])) << "row " << r;
    std::size_t padded_nan = 0;
    for (std::size_t i = rows[r].size(); i < 40000; ++i) padded_nan += std::isnan(values[r * 40000 + i]) ? 1 : 0;
    // Every place past the row's own length must be NaN: 39897 of them for the row of 103, all
    // 40000 for the empty row and none for the widest.
    EXPECT_EQ(padded_nan, 40000 - rows[r].size()) << "row " << r;
  }
}

TEST(Hdf5Writer, AttributesOnTheRootAndOnDatasets) {
  const ScratchDir dir;
  const std::string path = dir.file("attributes.h5");
  // The empty string sits in the middle, so dropping it would change the count and shift the last
  // entry.
  const std::vector<std::string> channels = {"ch1", "", "ch2 \u00b5V"};
  {
    platform::OutputFile out(path);
    Hdf5Writer writer(out, path);
    writer.root().setAttribute("tool", "tessira");
    writer.root().setAttribute("clock_hz", 2e6);
    writer.root().setAttribute("windows", std::numeric_limits<std::uint64_t>::max());
    writer.root().setAttribute("first_frame", std::int64_t{-42});
    writer.root().setAttribute("channels", channels);
    // An array of no strings must still be created as an attribute; H5Aopen fails on a missing
    // one, and ReadId then throws.
    writer.root().setAttribute("no_words", std::vector<std::string>{});
    writer.root().setAttribute("empty", "");
    auto& ch1 = writer.column<double>("ch1_v", Hdf5Volume::samples);
    ch1.setAttribute("units", "V");
    ch1.setAttribute("range_v", -0.0);
    writer.rows("window_ch1_v", 10).setAttribute("units", "\u00b5s");
    writer.textColumn("close_reason").setAttribute("count", std::uint64_t{0});
    writer.close();
    ASSERT_TRUE(out.close());
  }
  const ReadId file = openForReading(path);
  const ReadId root(H5Gopen2(file.get(), "/", H5P_DEFAULT), H5Gclose);
  EXPECT_EQ(stringAttribute(root.get(), "tool"), "tessira");
  EXPECT_EQ(stringAttribute(root.get(), "empty"), "");
  EXPECT_EQ(numberAttribute<double>(root.get(), "clock_hz", H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE), 2e6);
  EXPECT_EQ(numberAttribute<std::uint64_t>(root.get(), "windows", H5T_STD_U64LE, H5T_NATIVE_UINT64),
            std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(numberAttribute<std::int64_t>(root.get(), "first_frame", H5T_STD_I64LE, H5T_NATIVE_INT64), -42);
  {
    const ReadId attribute(H5Aopen(root.get(), "channels", H5P_DEFAULT), H5Aclose);
    const ReadId space(H5Aget_space(attribute.get()), H5Sclose);
    EXPECT_EQ(H5Sget_simple_extent_npoints(space.get()), 3);
    EXPECT_EQ(readStrings(space.get(), [&](hid_t type, char** into) { return H5Aread(attribute.get(), type, into); }),
              channels);
  }
  EXPECT_EQ(stringArrayAttribute(root.get(), "no_words"), std::vector<std::string>{});
  const ReadId ch1 = openDataset(file, "ch1_v");
  EXPECT_EQ(stringAttribute(ch1.get(), "units"), "V");
  // Only the sign bit tells -0.0 from 0.0; EXPECT_EQ would accept either.
  EXPECT_TRUE(std::signbit(numberAttribute<double>(ch1.get(), "range_v", H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE)));
  // The temporary dataset handle lives until the end of the full expression, so its identifier is
  // still open while the attribute is read.
  EXPECT_EQ(stringAttribute(openDataset(file, "window_ch1_v").get(), "units"), "\u00b5s");
  EXPECT_EQ(numberAttribute<std::uint64_t>(openDataset(file, "close_reason").get(), "count", H5T_STD_U64LE,
                                           H5T_NATIVE_UINT64),
            0u);
}

// Returns the file's bytes, read only after the writer and then the output have been closed. The
// check is an EXPECT because an ASSERT returns without a value and cannot be used in a function
// that returns a string.
std::string writeSample(const std::string& path, platform::OutputFile::Mode mode = platform::OutputFile::Mode::replace) {
  platform::OutputFile out(path, mode);
  Hdf5Writer writer(out, path);
  writeHdf5Sample(writer);
  writer.close();
  EXPECT_TRUE(out.close());
  return readText(path);
}

// No time, address or leftover memory of the run in the bytes: a second run a clock second
// later, and one over an earlier and longer file held as the tools hold their outputs, give the
// same file.
TEST(Hdf5Writer, SameInputGivesTheSameBytes) {
  const ScratchDir dir;
  const std::string first = writeSample(dir.file("first.h5"));
  // Guards the comparisons below against passing on an empty or tiny file.
  EXPECT_GT(first.size(), 2400000u);
  // Longer than one second, so a time stamp counted in whole seconds would differ between the two
  // files.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  EXPECT_TRUE(writeSample(dir.file("second.h5")) == first);
  const std::string over = dir.file("over.h5");
  // The old content is 12345 bytes longer than the new file and filled with a nonzero byte, so
  // both a tail left uncut and a gap left unwritten would show as a difference.
  std::ofstream(over, std::ios::binary) << std::string(first.size() + 12345, '\x5a');
  EXPECT_TRUE(writeSample(over, platform::OutputFile::Mode::exclusive) == first);
}

// What a killed run leaves once it flushed, and what a writer that goes without close() leaves:
// files that open, with everything written up to then.
TEST(Hdf5Writer, FlushedOrAbandonedFileOpensWithWhatWasWritten) {
  const ScratchDir dir;
  const std::string path = dir.file("flushed.h5");
  const auto values = awkwardDoubles(250000);
  // Declared outside the block so that it outlives the writer: the second check reads the file
  // after the writer's destructor has run but before this output is closed.
  platform::OutputFile out(path);
  {
    Hdf5Writer writer(out, path);
    auto& ch1 = writer.column<double>("ch1_v", Hdf5Volume::samples);
    ch1.append(values);
    writer.flush();
    // Reads while the writer is still open, so only the flush can have brought the values to the
    // file. The temporary read handle is closed by the end of this statement, before the next
    // append.
    expectColumn(openForReading(path), "ch1_v", H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, values);
    // Neither flushed nor closed afterwards: getting this second block into the file is left to
    // the writer's destructor.
    ch1.append(values);
  }
  // The expected column is the same block twice, 500000 values. One call with the double count
  // would not do, as the ordinary values depend on their index.
  auto twice = values;
  twice.insert(twice.end(), values.begin(), values.end());
  expectColumn(openForReading(path), "ch1_v", H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, twice);
}

}  // namespace
