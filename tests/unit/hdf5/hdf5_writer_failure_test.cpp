// A write that fails ends in one line naming the file and the system's reason, wherever HDF5
// meets it (an append, the close); HDF5 prints nothing, and the writer goes without a crash.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

#include "hdf5/hdf5_writer.h"
#include "support/file_size_limit.h"
#include "support/scratch_dir.h"

namespace {

std::string failureOf(const std::function<void()>& write) {
  try {
    write();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "(no exception)";
}

struct LimitCase {
  const char* name;
  rlim_t limit;
  std::size_t values;
  bool at_append;  // HDF5 meets the limit before the close
};
const LimitCase kLimitCases[] = {
    {"during an append of a large block", 256 << 10, 1000000, true},
    {"at the close, which writes what HDF5 kept in memory", 2 << 10, 10, false},
};

// Writes past the limit and lets the writer go: the line of the append, or else of the close.
std::string lineOfAFailedWrite(const LimitCase& c, platform::OutputFile& out, const std::string& path) {
  const FileSizeLimit limit(c.limit);
  if (!limit.set()) return "(no limit)";
  Hdf5Writer writer(out, path);
  auto& ch1 = writer.column<double>("ch1_v", Hdf5Volume::samples);
  const std::vector<double> values(c.values, 0.5);
  const std::string appended = failureOf([&] { ch1.append(values); });
  if (appended != "(no exception)") return "append: " + appended;
  return "close: " + failureOf([&] { writer.close(); });
}

TEST(Hdf5WriterFailure, AFileSizeLimitIsOneLineWithTheSystemReason) {
  for (const LimitCase& c : kLimitCases) {
    SCOPED_TRACE(c.name);
    const ScratchDir dir;
    const std::string path = dir.file("capture.h5");
    platform::OutputFile out(path);
    testing::internal::CaptureStderr();
    const std::string line = lineOfAFailedWrite(c, out, path);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(line, std::string(c.at_append ? "append: " : "close: ") + "Cannot write HDF5 file: " + path +
                        " (File too large)");
    EXPECT_FALSE(out.close());
    EXPECT_EQ(out.reason(), "File too large");
  }
}

// HDF5 1.10 keeps a file whose close failed, and crashes on it as the process exits: the writer
// must leave it nothing to keep, on either way out.
TEST(Hdf5WriterFailure, AFailedFileLeavesHdf5NothingToCrashOnAtExit) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const LimitCase& c : kLimitCases) {
    SCOPED_TRACE(c.name);
    const ScratchDir dir;
    const std::string path = dir.file("capture.h5");
    EXPECT_EXIT(
        {
          platform::OutputFile out(path);
          const bool failed = lineOfAFailedWrite(c, out, path).ends_with("(File too large)");
          std::exit(failed ? 0 : 3);
        },
        testing::ExitedWithCode(0), "");
  }
}

// A mistake of the caller's, which HDF5 refuses, is told in HDF5's own words.
TEST(Hdf5WriterFailure, ARefusedCallIsOneLineInHdf5sWords) {
  const ScratchDir dir;
  const std::string path = dir.file("capture.h5");
  platform::OutputFile out(path);
  Hdf5Writer writer(out, path);
  auto& ch1 = writer.column<double>("ch1_v", Hdf5Volume::samples);
  ch1.setAttribute("units", "V");
  testing::internal::CaptureStderr();
  const std::string twice = failureOf([&] { writer.column<double>("ch1_v", Hdf5Volume::samples); });
  const std::string attribute = failureOf([&] { ch1.setAttribute("units", "mV"); });
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  for (const std::string& line : {twice, attribute}) {
    EXPECT_TRUE(line.starts_with("Cannot write HDF5 file: " + path + " (")) << line;
    EXPECT_TRUE(line.ends_with(")")) << line;
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    EXPECT_GT(line.size(), ("Cannot write HDF5 file: " + path + " ()").size()) << line;
  }
  // The file is still good for what follows.
  ch1.append(std::vector<double>{1.0, 2.0});
  writer.close();
  EXPECT_TRUE(out.close());
}

}  // namespace
