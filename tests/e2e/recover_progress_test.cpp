// The progress line of the final CSV, seen where a user sees it: on a terminal, once the
// conversion has taken a second, one line redrawn in place and erased at the end; through a
// pipe, nothing at all.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/spool_bytes.h"
#include "support/tool_runner.h"

namespace {

using namespace spool_bytes;

constexpr uint64_t kPackets = 15;
constexpr uint64_t kFrames = 100000;  // per packet: about 80 MB of CSV in all

std::string bigSpool() {
  std::string spool = fileHeader(1, 0);
  std::vector<double> ch1(kFrames);
  for (uint64_t p = 1; p <= kPackets; ++p) {
    for (uint64_t j = 0; j < kFrames; ++j) ch1[j] = static_cast<double>(j) * 1e-6 - 0.05;
    spool += record(p, ch1);
  }
  return spool;
}

uint64_t fileSize(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
}

struct HeldRun {
  std::string err;  // what standard error received
  std::string out;
  int status = -1;
  uint64_t csv_at_stop = 0;  // bytes of CSV when the run was held
  uint64_t csv_at_end = 0;
};

void childExec(const std::string& dir) {
  const int out = open((dir + "/stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out < 0 || chdir(dir.c_str()) != 0) _exit(126);
  dup2(out, 1);
  const std::string tool = toolPath("corvane-recover");
  const char* argv[] = {"corvane-recover", "spool:big.capture_spool.bin", "frame_rate:62500", nullptr};
  execv(tool.c_str(), const_cast<char* const*>(argv));
  _exit(127);
}

void readAvailable(int fd, std::string& text) {
  char chunk[4096];
  for (;;) {
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, 0) <= 0 || (ready.revents & POLLIN) == 0) return;
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n <= 0) return;  // a terminal whose other side closed reads as an error
    text.append(chunk, static_cast<std::size_t>(n));
  }
}

// The conversion takes well under a second here, so once its first piece is written the run is
// stopped for 1.3 s, as a slow disk would hold it, and then finishes.
HeldRun runHeld(bool terminal) {
  const std::string dir = makeTempDir();
  {
    std::ofstream spool(dir + "/big.capture_spool.bin", std::ios::binary);
    spool << bigSpool();
  }
  const std::string csv = dir + "/big.csv";
  HeldRun run;
  int reader = -1;
  pid_t pid = -1;
  if (terminal) {
    pid = forkpty(&reader, nullptr, nullptr, nullptr);
    if (pid == 0) childExec(dir);
  } else {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return run;
    pid = fork();
    if (pid == 0) {
      dup2(pipe_ends[1], 2);
      close(pipe_ends[0]);
      childExec(dir);
    }
    close(pipe_ends[1]);
    reader = pipe_ends[0];
  }
  if (pid < 0) return run;

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (fileSize(csv) == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  kill(pid, SIGSTOP);
  int status = 0;
  waitpid(pid, &status, WUNTRACED);
  run.csv_at_stop = fileSize(csv);
  std::this_thread::sleep_for(std::chrono::milliseconds(1300));
  kill(pid, SIGCONT);
  while (waitpid(pid, &status, WNOHANG) == 0) {
    readAvailable(reader, run.err);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  readAvailable(reader, run.err);
  close(reader);
  run.status = status;
  run.out = readFile(dir + "/stdout");
  run.csv_at_end = fileSize(csv);
  return run;
}

const std::string kReport = "Recovered 15 packet(s), 1500000 frames per channel\nCSV: big.csv\n";

std::vector<std::string> piecesBetweenReturns(const std::string& text) {
  std::vector<std::string> pieces(1);
  for (char c : text) {
    if (c == '\r') {
      pieces.emplace_back();
    } else {
      pieces.back() += c;
    }
  }
  return pieces;
}

TEST(RecoverProgress, OnATerminalOneLineRedrawnAndErased) {
  const HeldRun run = runHeld(true);
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.status << run.err;
  ASSERT_LT(run.csv_at_stop, run.csv_at_end) << "the conversion ended before it could be held";
  EXPECT_EQ(run.out, kReport);
  ASSERT_TRUE(run.err.starts_with("\rWriting CSV: ")) << run.err;

  // "\r" text, a shorter text after blanks that clear the longer one, and at the end blanks as
  // long as the last text, so that the cursor stands at the start of an empty line.
  const std::vector<std::string> pieces = piecesBetweenReturns(run.err);
  ASSERT_GE(pieces.size(), 4u) << run.err;
  EXPECT_EQ(pieces.front(), "");
  EXPECT_EQ(pieces.back(), "");
  const std::string& last_text = pieces[pieces.size() - 3];
  EXPECT_EQ(pieces[pieces.size() - 2], std::string(last_text.size(), ' ')) << run.err;

  const std::regex line(R"(Writing CSV: (\d+)% \((\d+) rows, (\d+)\.(\d) MB/s\) *)");
  uint64_t percent = 0, rows = 0, texts = 0;
  for (std::size_t i = 1; i + 2 < pieces.size(); ++i) {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(pieces[i], match, line)) << "[" << pieces[i] << "]";
    ++texts;
    EXPECT_GE(std::stoull(match[1]), percent);
    EXPECT_GE(std::stoull(match[2]), rows);
    percent = std::stoull(match[1]);
    rows = std::stoull(match[2]);
    EXPECT_LE(percent, 100u);
    EXPECT_LE(rows, kPackets * kFrames);
    EXPECT_GT(std::stoull(match[3].str() + match[4].str()), 0u) << "some text was written before every draw";
  }
  EXPECT_GE(texts, 1u);
  EXPECT_GT(rows, 0u);
}

TEST(RecoverProgress, ThroughAPipeNothing) {
  const HeldRun run = runHeld(false);
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.status << run.err;
  ASSERT_LT(run.csv_at_stop, run.csv_at_end) << "the conversion ended before it could be held";
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, kReport);
}

}  // namespace
