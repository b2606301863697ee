// What may stand at an output path. Something other than a regular file (a FIFO, a device, a
// folder, a socket) is refused before the module is loaded, at once, and stays as it was; so is
// a symbolic link that another user planted, unless the folder's owner owns it too. A link of
// the user who runs the tool is followed, as is one of the folder's owner.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>

#include "fault/fault_run.h"
#include "fault/folder_state.h"
#include "fault/made_spool.h"

namespace fs = std::filesystem;

namespace {

const std::string kEarlierRun = "left by an earlier run\n";

// One output of one tool, the others named beside it, all of them given on the command line
// where the tool takes a name.
struct OutputPath {
  const char* name;
  const char* tool;
  std::string path;
};

void PrintTo(const OutputPath& c, std::ostream* os) { *os << c.name; }

const std::vector<std::string> kCaptureArgs = {"csv:out.csv", "svg:out.svg", "live_html:page.html",
                                               "live_json:data.json", "packet_limit:3"};
const std::vector<std::string> kCaptureFiles = {"out.csv", "out.svg", "page.html", "data.json", "data.js", "out.run.json"};
const std::vector<std::string> kGateArgs = {"csv:gate.csv", "svg:gate.svg", "windows:20", "format:both",
                                            "hdf5:gate.h5"};
const std::vector<std::string> kGateFiles = {"gate.csv", "gate.h5", "gate.h5.part", "gate.svg", "gate.run.json"};
const std::vector<std::string> kRecoverArgs = {"spool:old.capture_spool.bin", "csv:old.csv", "frame_rate:62500"};

bool isRecover(const std::string& tool) { return tool == "corvane-recover"; }

// The run over `dir`, with its scenario and trace elsewhere, so that the folder holds only outputs.
ToolInvocation invocationIn(const std::string& tool, const std::vector<std::string>& args, const std::string& dir) {
  if (isRecover(tool)) return recoverInvocation(dir, args);
  const std::string scenario = tool[0] == 't' ? scenarioText("gate_defaults.txt", "pacing as_fast_as_read\n")
                                              : scenarioText("packet_defaults.txt", "pacing as_fast_as_read\n");
  ToolInvocation invocation = faultInvocation(tool, args, scenario, makeTempDir());
  invocation.working_dir = dir;
  return invocation;
}

std::string traceOf(const ToolInvocation& invocation) {
  const auto found = invocation.env.find("E502_SIM_TRACE");
  return found == invocation.env.end() ? "" : found->second;
}

// Something to bind a socket to: the name is taken by the socket file, which stays after close.
void makeSocket(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof address.sun_path) << path;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
  ::close(fd);
}

struct NodeKind {
  const char* name;
  std::function<void(const std::string& path)> make;
};

void PrintTo(const NodeKind& c, std::ostream* os) { *os << c.name; }

const NodeKind kNodeKinds[] = {
    {"Fifo", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0) << std::strerror(errno); }},
    // The numbers of /dev/null: writes to it would all succeed and vanish.
    {"CharacterDevice",
     [](const std::string& path) {
       if (::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
         GTEST_SKIP() << "cannot make a device node here (" << std::strerror(errno) << "); that takes root";
     }},
    {"Folder", [](const std::string& path) { ASSERT_TRUE(fs::create_directory(path)); }},
    {"Socket", makeSocket},
};

class OutputPathNotARegularFile : public testing::TestWithParam<std::tuple<OutputPath, NodeKind>> {};

TEST_P(OutputPathNotARegularFile, IsRefusedAtOnceAndLeftAsItWas) {
  const auto& [output, node] = GetParam();
  const std::string dir = makeTempDir();
  const std::string tool = output.tool;
  const std::vector<std::string>& args =
      isRecover(tool) ? kRecoverArgs : tool.starts_with("tessira") ? kGateArgs : kCaptureArgs;
  if (isRecover(tool)) {
    if (output.path != "old.capture_spool.bin") writeText(dir + "/old.capture_spool.bin", madeSpool(2, 100));
    if (output.path != "old.csv") writeText(dir + "/old.csv", kEarlierRun);
  } else {
    for (const std::string& name : tool.starts_with("tessira") ? kGateFiles : kCaptureFiles)
      if (name != output.path) writeText(dir + "/" + name, kEarlierRun);
  }
  node.make(dir + "/" + output.path);
  if (testing::Test::IsSkipped() || testing::Test::HasFatalFailure()) return;

  const ToolInvocation invocation = invocationIn(tool, args, dir);
  const std::map<std::string, std::string> before = folderState(dir);
  RunningTool running(invocation);
  const ToolResult result = finishWithin(running, 10000);
  EXPECT_EQ(result.signal, 0) << "still running after 10 s";
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err, "Error: Not a regular file: " + output.path + "\n");
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(folderState(dir), before);
  EXPECT_FALSE(!isRecover(tool) && fileExists(traceOf(invocation))) << "the module was loaded";
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, OutputPathNotARegularFile,
    testing::Combine(testing::Values(OutputPath{"CaptureCsv", "corvane", "out.csv"},
                                     OutputPath{"CaptureSvg", "corvane", "out.svg"},
                                     OutputPath{"LivePage", "corvane", "page.html"},
                                     OutputPath{"LiveJson", "corvane", "data.json"},
                                     OutputPath{"DataScript", "corvane-basic", "data.js"},
                                     OutputPath{"Spool", "corvane", "out.capture_spool.bin"},
                                     OutputPath{"CaptureRecord", "corvane", "out.run.json"},
                                     OutputPath{"GateCsv", "tessira", "gate.csv"},
                                     OutputPath{"GateSvg", "tessira-basic", "gate.svg"},
                                     OutputPath{"GateHdf5", "tessira", "gate.h5"},
                                     OutputPath{"GateHdf5Part", "tessira-basic", "gate.h5.part"},
                                     OutputPath{"GateRecord", "tessira", "gate.run.json"},
                                     OutputPath{"RecoveredSpool", "corvane-recover", "old.capture_spool.bin"},
                                     OutputPath{"RecoveredCsv", "corvane-recover", "old.csv"}),
                     testing::ValuesIn(kNodeKinds)),
    [](const testing::TestParamInfo<std::tuple<OutputPath, NodeKind>>& case_info) {
      return std::string(std::get<0>(case_info.param).name) + "_" + std::get<1>(case_info.param).name;
    });

// Links at the tools' own names, and what a run writes through one it follows.
struct LinkedOutput {
  const char* name;
  const char* tool;
  std::string path;
  std::string text_start;  // empty for the spool
};

void PrintTo(const LinkedOutput& c, std::ostream* os) { *os << c.name; }

enum class LinkOwner { another_user, running_user, folder_owner };

std::string ownerName(LinkOwner owner) {
  return owner == LinkOwner::another_user   ? "OfAnotherUser"
         : owner == LinkOwner::running_user ? "OfTheRunningUser"
                                            : "OfTheFoldersOwner";
}

void PrintTo(LinkOwner owner, std::ostream* os) { *os << ownerName(owner); }

const uid_t kAnotherUser = 12345;

class OutputPathLink : public testing::TestWithParam<std::tuple<LinkedOutput, LinkOwner>> {};

// Whoever owns the link, its target is a file of the user who runs the tool, elsewhere.
TEST_P(OutputPathLink, IsFollowedOnlyWhenItsOwnerMayChooseTheTarget) {
  const auto& [output, owner] = GetParam();
  if (::geteuid() != 0) GTEST_SKIP() << "giving a link to another user takes root";
  const std::string dir = makeTempDir();
  const std::string target = makeTempDir() + "/target";
  writeText(target, kEarlierRun);
  const std::string link = dir + "/" + output.path;
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0) << std::strerror(errno);
  if (owner != LinkOwner::running_user) {
    ASSERT_EQ(::lchown(link.c_str(), kAnotherUser, kAnotherUser), 0) << std::strerror(errno);
  }
  if (owner == LinkOwner::folder_owner) {
    ASSERT_EQ(::chown(dir.c_str(), kAnotherUser, kAnotherUser), 0) << std::strerror(errno);
  }
  const std::vector<std::string> args =
      std::string(output.tool) == "tessira" ? std::vector<std::string>{"windows:20"}
                                            : std::vector<std::string>{"packet_limit:3", "stats_period_ms:0"};
  const ToolInvocation invocation = invocationIn(output.tool, args, dir);
  const std::map<std::string, std::string> before = folderState(dir);
  const ToolResult result = runTool(invocation);

  if (owner == LinkOwner::another_user) {
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err, "Error: Output path is a link owned by another user: " + output.path + "\n");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(readFile(target), kEarlierRun);
    EXPECT_EQ(folderState(dir), before);
    EXPECT_FALSE(fileExists(traceOf(invocation))) << "the module was loaded";
    return;
  }
  EXPECT_EQ(result.exit_code, 0) << result.err;
  const std::string written = readFile(target);
  if (output.text_start.empty()) {
    // A spool the run has converted may be left as it is, emptied or removed: it was written.
    EXPECT_NE(written, kEarlierRun);
  } else {
    EXPECT_TRUE(written.starts_with(output.text_start)) << written.substr(0, 80);
    EXPECT_TRUE(fs::is_symlink(link));
  }
  // What the run leaves at the link does not stop the next run.
  const ToolResult next = runTool(invocation);
  EXPECT_EQ(next.exit_code, 0) << next.err;
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, OutputPathLink,
    testing::Combine(
        testing::Values(
            LinkedOutput{"CaptureCsv", "corvane", "capture.csv", "packet_index,frame_index,global_frame_index,"},
            LinkedOutput{"Spool", "corvane", "capture.capture_spool.bin", ""},
            LinkedOutput{"CaptureSvg", "corvane", "capture.svg", "<svg "},
            LinkedOutput{"LivePage", "corvane", "live_plot.html", "<!DOCTYPE html>"},
            LinkedOutput{"LiveJson", "corvane", "live_plot.json", "{\n  \"status\": "},
            LinkedOutput{"DataScript", "corvane", "live_plot.js", "window.e502LiveData = {"},
            // The record's new text takes the place of the file the link leads to.
            LinkedOutput{"CaptureRecord", "corvane", "capture.run.json", "{\n  \"tool\": \"corvane\","},
            LinkedOutput{"GateCsv", "tessira", "tessira.csv", "window_idx,sample_in_window,"},
            LinkedOutput{"GateSvg", "tessira", "tessira.svg", "<svg "},
            LinkedOutput{"GateRecord", "tessira", "tessira.run.json", "{\n  \"tool\": \"tessira\","}),
        testing::Values(LinkOwner::another_user, LinkOwner::running_user, LinkOwner::folder_owner)),
    [](const testing::TestParamInfo<std::tuple<LinkedOutput, LinkOwner>>& case_info) {
      return std::string(std::get<0>(case_info.param).name) + "_" + ownerName(std::get<1>(case_info.param));
    });

}  // namespace
