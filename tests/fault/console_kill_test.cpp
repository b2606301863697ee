// corvane killed outright with its standard output in a file or a pipe: the output holds every
// line printed before the kill, whole. Each packet's record is in the spool before its line is
// printed and the next record after it, so every "Packet N:" line names the spool's record N,
// whole, and at most the newest record has no line yet.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <iostream>
#include <ostream>
#include <string>
#include <vector>

#include "fault/fault_run.h"
#include "fault/stopped_run.h"
#include "record/spool_reader.h"

namespace {

// A packet as its console line or its spool record gives it.
struct PacketFacts {
  uint64_t index = 0;
  uint64_t frames = 0;
  bool operator==(const PacketFacts&) const = default;
};

std::ostream& operator<<(std::ostream& os, const PacketFacts& p) {
  return os << "packet " << p.index << " of " << p.frames << " frames";
}

// Every "Packet N: frames/ch=F" line, an unfinished last one too: whatever reached the console was seen.
std::vector<PacketFacts> printedPackets(const std::string& out) {
  std::vector<PacketFacts> packets;
  for (const std::string& line : linesOf(out)) {
    const std::size_t at = line.find(": frames/ch=");
    if (line.starts_with("Packet ") && at != std::string::npos)
      packets.push_back({std::stoull(line.substr(7)), std::stoull(line.substr(at + 12))});
  }
  return packets;
}

// The whole records of a spool, read by the tool's own reader; the one a kill cut short is left out.
std::vector<PacketFacts> wholeRecords(const std::string& path) {
  std::vector<PacketFacts> records;
  SpoolReader reader(path);
  if (!reader.readFileHeader()) {
    ADD_FAILURE() << "the spool has no header";
    return records;
  }
  SpoolRecordHeader header;
  while (reader.readRecordHeader(header) &&
         header.frames <= (reader.size() - reader.position()) / header.frameBytes()) {
    records.push_back({header.index, header.frames});
    reader.seek(reader.position() + header.frames * header.frameBytes());
  }
  return records;
}

// The lines name the spool's whole records from the first, in order: all of them, or all but the
// newest, when the kill came between its record and its line. Returns the whole records.
std::size_t expectPrintedPacketsSpooled(const std::string& out, const std::string& dir) {
  const std::vector<PacketFacts> printed = printedPackets(out);
  const std::vector<PacketFacts> spooled = wholeRecords(dir + "/capture.capture_spool.bin");
  EXPECT_LE(printed.size(), spooled.size()) << "newest line: " << (printed.empty() ? PacketFacts{} : printed.back());
  EXPECT_GE(printed.size() + 1, spooled.size());
  const std::size_t common = std::min(printed.size(), spooled.size());
  const auto [line, record] = std::mismatch(printed.begin(), printed.begin() + common, spooled.begin());
  if (line != printed.begin() + common) ADD_FAILURE() << "printed " << *line << ", spooled " << *record;
  return spooled.size();
}

struct ConsoleKillCase {
  const char* name;
  const char* tool;
  unsigned seed;
  bool real_time;  // else the module streams as fast as the tool reads, and lines come fastest
};

void PrintTo(const ConsoleKillCase& c, std::ostream* os) { *os << c.name; }

class ConsoleKill : public testing::TestWithParam<ConsoleKillCase> {};

TEST_P(ConsoleKill, LeavesEveryPrintedLineInTheFile) {
  const ConsoleKillCase& c = GetParam();
  const int delay_ms = killDelayMs(c.seed, c.real_time);

  const ToolInvocation invocation = faultInvocation(c.tool, {"stats_period_ms:100"}, packetDefaultsPaced(c.real_time));
  const ToolResult result = stoppedAfterStart(invocation, SIGKILL, delay_ms).result;
  ASSERT_EQ(result.signal, SIGKILL) << "killed after " << delay_ms << " ms; exit " << result.exit_code;

  // The settings were printed before the streams started.
  const std::string settings_end = "\n  SVG history packets kept in RAM: 50\n";
  const std::size_t settings_at = result.out.find(settings_end);
  ASSERT_NE(settings_at, std::string::npos) << result.out;
  EXPECT_TRUE(result.out.starts_with("Device: E502\nSerial: SIM00001\n")) << result.out.substr(0, 80);
  EXPECT_TRUE(result.out.ends_with("\n")) << result.out.substr(result.out.size() - std::min<std::size_t>(200, result.out.size()));

  uint64_t packets = 0;
  for (const std::string& line : linesOf(result.out.substr(settings_at + settings_end.size()))) {
    if (line.starts_with("Packet ")) {
      EXPECT_TRUE(line.starts_with("Packet " + std::to_string(++packets) + ": frames/ch=")) << line;
      EXPECT_NE(line.find(", zeroed_on_DI1_change="), std::string::npos) << line;
      EXPECT_TRUE(line.ends_with(")")) << line;
    } else {
      EXPECT_TRUE(line.starts_with("  packets/s(avg)=") || line.starts_with("Online stats: MB/s=")) << line;
    }
  }

  SCOPED_TRACE(testing::Message() << "killed after " << delay_ms << " ms");
  const std::size_t records = expectPrintedPacketsSpooled(result.out, invocation.working_dir);
  std::cout << "killed after " << delay_ms << " ms: " << packets << " packet lines, " << records
            << " complete records\n";
}

INSTANTIATE_TEST_SUITE_P(Seeds, ConsoleKill,
                         testing::Values(ConsoleKillCase{"RealTime1", "corvane", 1, true},
                                         ConsoleKillCase{"RealTime2", "corvane", 2, true},
                                         ConsoleKillCase{"BasicRealTime3", "corvane-basic", 3, true},
                                         ConsoleKillCase{"Fast4", "corvane", 4, false},
                                         ConsoleKillCase{"Fast5", "corvane", 5, false},
                                         ConsoleKillCase{"BasicFast6", "corvane-basic", 6, false}),
                         [](const testing::TestParamInfo<ConsoleKillCase>& case_info) { return std::string(case_info.param.name); });

// The tool killed `after_ms` after its streams started, with its standard output a pipe that is
// read while it runs, as `corvane | tee log` reads it.
ToolResult pipedKilledAfterStart(const ToolInvocation& invocation, int after_ms) {
  PipedTool tool(invocation);
  EXPECT_TRUE(waitForStreamStart(invocation.working_dir, 20000)) << "the streams did not start";
  const auto kill_at = std::chrono::steady_clock::now() + std::chrono::milliseconds(after_ms);
  // Drained meanwhile, so that a full pipe never holds the tool back.
  for (auto left = after_ms; left > 0;) {
    if (!tool.nextLine(left) && !tool.running()) break;
    left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(kill_at - std::chrono::steady_clock::now()).count());
  }
  tool.sendSignal(SIGKILL);
  return tool.wait();
}

// A kill follows from its seed: the moment, drawn from it; standard output a file for an even
// seed, a pipe for an odd one; long frame-limited packets where its second bit is set, else
// the scenario's gated ones. The seed is in the test's name and in every line it prints.
class PrintedPacketKill : public testing::TestWithParam<unsigned> {};

// Streamed as fast as the tool reads, packets close some thousand times a second, so that kills
// at moments drawn at random land inside a packet's append often enough to catch a line
// printed before its record.
TEST_P(PrintedPacketKill, EveryPrintedPacketIsInTheSpool) {
  const unsigned seed = GetParam();
  const bool piped = seed % 2 != 0;
  const bool long_packets = seed / 2 % 2 != 0;
  const int delay_ms = killDelayMs(seed, false);
  std::vector<std::string> args = long_packets ? kLongPackets : std::vector<std::string>{};
  args.push_back("stats_period_ms:0");
  const std::string replay = "seed " + std::to_string(seed) + " (" + (piped ? "pipe" : "file") + ", " +
                             (long_packets ? "long" : "gated") + " packets), killed after " +
                             std::to_string(delay_ms) + " ms";
  SCOPED_TRACE(replay);

  const ToolInvocation invocation = faultInvocation("corvane", args, packetDefaultsPaced(false));
  const ToolResult result = piped ? pipedKilledAfterStart(invocation, delay_ms)
                                  : stoppedAfterStart(invocation, SIGKILL, delay_ms).result;
  ASSERT_EQ(result.signal, SIGKILL) << "exit " << result.exit_code << ": " << result.err;
  const std::size_t records = expectPrintedPacketsSpooled(result.out, invocation.working_dir);
  std::cout << replay << ": " << printedPackets(result.out).size() << " packet lines, " << records
            << " whole records\n";
}

INSTANTIATE_TEST_SUITE_P(Seeds, PrintedPacketKill, testing::Range(1000u, 1064u),
                         [](const testing::TestParamInfo<unsigned>& case_info) {
                           return "Seed" + std::to_string(case_info.param);
                         });

}  // namespace
