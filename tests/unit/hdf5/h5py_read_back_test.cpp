// The file as users read it: h5py, through Debian's own python3 (another python3 earlier on
// PATH may not see python3-h5py), prints every attribute and dataset with its type, shape and
// values, which must be what was written.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <limits>
#include <vector>

#include "hdf5/hdf5_writer.h"
#include "support/scratch_dir.h"

namespace {

// Writes one small capture file through Hdf5Writer, then has a Python script print it and compares
// the whole printout with a literal text. The test first probes that h5py can be imported and
// skips if not. The writer and its output are finished inside an inner scope before the script is
// started, since the reader is a separate process that sees only what reached the file. Types,
// shapes and values are all judged as text, so NaN and the sign of -0.0 can be compared by plain
// string equality.
constexpr const char* kPython = "/usr/bin/python3";

// Numbers as Python's repr gives them, the shortest text that reads back to the same bits.
constexpr const char* kReadBack = R"(import sys, h5py, numpy
def show(value):
    if isinstance(value, numpy.ndarray):
        return '[' + ', '.join(show(item) for item in value) + ']'
    if isinstance(value, numpy.generic):
        return value.dtype.name + ':' + repr(value.item())
    return type(value).__name__ + ':' + repr(value)
with h5py.File(sys.argv[1], 'r') as f:
    for name, value in sorted(f.attrs.items()):
        print('/', name, show(value))
    for name in sorted(f):
        dataset = f[name]
        text = h5py.check_string_dtype(dataset.dtype)
        kind = 'str %s %s' % (text.encoding, text.length) if text else dataset.dtype.str
        values = dataset.asstr()[()] if text else dataset[()]
        print(name, kind, dataset.shape, dataset.maxshape, show(values))
        for attribute, value in sorted(dataset.attrs.items()):
            print(' ', name, attribute, show(value))
)";

// Failures come back as text inside the result instead of as an exception, so a comparison with
// the expected output fails and shows the cause. popen captures standard output only; callers add
// 2>&1 to get error messages too.
std::string run(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "(cannot run " + command + ")";
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, got);
  const int status = pclose(pipe);
  // pclose gives a wait status, not the bare exit code: on Linux a script that exits with 1 shows
  // here as 256.
  return status == 0 ? output : output + "(exit status " + std::to_string(status) + ")";
}

TEST(Hdf5Writer, H5pyReadsWhatWasWritten) {
  // A successful import prints nothing, so any text, be it a Python error or the exit status added
  // by run, leads to the skip.
  if (run(std::string(kPython) + " -c 'import h5py' 2>&1") != "")
    GTEST_SKIP() << "python3-h5py is not installed for " << kPython << " (scripts/test installs it as root)";
  const ScratchDir dir;
  const std::string path = dir.file("capture.h5");
  {
    platform::OutputFile out(path);
    Hdf5Writer writer(out, path);
    writer.root().setAttribute("tool", "corvane");
    writer.root().setAttribute("frame_rate_hz", 125000.0);
    // The braces fix the integer type, which the printout checks: uint64 here, int64 for the
    // negative offset below.
    writer.root().setAttribute("packets", std::uint64_t{2});
    writer.root().setAttribute("offset_frames", std::int64_t{-5});
    writer.root().setAttribute("channels", std::vector<std::string>{"ch1", "ch2"});
    auto& ch1 = writer.column<double>("ch1_v", Hdf5Volume::samples);
    ch1.setAttribute("units", "V");
    ch1.append(std::vector<double>{0.5, -0.25});
    ch1.append(std::vector<double>{std::numeric_limits<double>::quiet_NaN(), -0.0, 1e-300, 0.1});
    writer.column<std::uint8_t>("di1", Hdf5Volume::samples).append(std::vector<std::uint8_t>{0, 1, 1});
    auto& frames = writer.column<std::uint32_t>("packet_frames", Hdf5Volume::records);
    frames.append(100000u);
    frames.append(std::numeric_limits<std::uint32_t>::max());
    auto& index = writer.column<std::uint64_t>("packet_index", Hdf5Volume::records);
    index.append(std::uint64_t{0});
    index.append(std::numeric_limits<std::uint64_t>::max());
    auto& reasons = writer.textColumn("close_reason");
    reasons.append(std::vector<std::string>{"DI_SYN2 edge", "", "user stop \u00b5s"});
    // The width of 2 is only a start: the row of three values further down widens the dataset, so
    // its shape ends as (4, 3) and the shorter rows are filled up with NaN.
    auto& windows = writer.rows("window_ch1_v", 2);
    windows.setAttribute("units", "\u00b5V");
    windows.append(std::vector<double>{1.0, 2.0});
    windows.append(std::vector<double>{3.0});
    // An empty row still counts as a row and reads back as three NaN.
    windows.append(std::vector<double>{});
    windows.append(std::vector<double>{4.0, 5.0, 6.0});
    writer.close();
    ASSERT_TRUE(out.close());
  }
  const std::string script = dir.file("read_back.py");
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // script before Python opens it.
  std::ofstream(script) << kReadBack;
  // The script sorts names, so the expected lines are in alphabetical order, not in the order of
  // the calls above. None in the second tuple is a dimension without a limit.
  EXPECT_EQ(run(std::string(kPython) + " " + script + " " + path + " 2>&1"),
            "/ channels [str:'ch1', str:'ch2']\n"
            "/ frame_rate_hz float64:125000.0\n"
            "/ offset_frames int64:-5\n"
            "/ packets uint64:2\n"
            "/ tool str:'corvane'\n"
            "ch1_v <f8 (6,) (None,) [float64:0.5, float64:-0.25, float64:nan, float64:-0.0, float64:1e-300, "
            "float64:0.1]\n"
            "  ch1_v units str:'V'\n"
            "close_reason str utf-8 None (3,) (None,) [str:'DI_SYN2 edge', str:'', str:'user stop \u00b5s']\n"
            "di1 |u1 (3,) (None,) [uint8:0, uint8:1, uint8:1]\n"
            "packet_frames <u4 (2,) (None,) [uint32:100000, uint32:4294967295]\n"
            "packet_index <u8 (2,) (None,) [uint64:0, uint64:18446744073709551615]\n"
            "window_ch1_v <f8 (4, 3) (None, None) [[float64:1.0, float64:2.0, float64:nan], "
            "[float64:3.0, float64:nan, float64:nan], [float64:nan, float64:nan, float64:nan], "
            "[float64:4.0, float64:5.0, float64:6.0]]\n"
            "  window_ch1_v units str:'\u00b5V'\n");
}

}  // namespace
