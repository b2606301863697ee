#pragma once

// Runs stopped by a signal once their streams run: a chosen moment after the start, or one
// drawn from a seed, so that a failing moment can be run again.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "fault/fault_run.h"

// The run stopped by `signal_number` `after_ms` after its streams started.
inline FaultRun stoppedAfterStart(const ToolInvocation& invocation, int signal_number, int after_ms) {
  RunningTool tool(invocation);
  EXPECT_TRUE(waitForStreamStart(invocation.working_dir, 20000)) << "the streams did not start";
  std::this_thread::sleep_for(std::chrono::milliseconds(after_ms));
  tool.sendSignal(signal_number);
  return FaultRun{finishWithin(tool, 30000), invocation.working_dir};
}

// A moment from 0 to `longest_ms`, the same for the same seed.
inline int randomDelayMs(unsigned seed, int longest_ms) {
  std::mt19937 random(seed);
  return std::uniform_int_distribution<int>(0, longest_ms)(random);
}

// packet_defaults.txt paced in real time, or streamed as fast as the tool reads, when lines
// come and the spool grows fastest.
inline std::string packetDefaultsPaced(bool real_time) {
  return scenarioText("packet_defaults.txt", real_time ? "pacing real_time\n" : "pacing as_fast_as_read\n");
}

// When a kill comes: within 1.5 s in real time, within 0.3 s as fast as the tool reads.
inline int killDelayMs(unsigned seed, bool real_time) { return randomDelayMs(seed, real_time ? 1500 : 300); }

// corvane killed at a moment drawn from `seed`, with `args` on its command line.
struct KillCase {
  const char* name;
  unsigned seed;
  bool real_time;  // else the module streams as fast as the tool reads
  std::vector<std::string> args;
};

inline void PrintTo(const KillCase& c, std::ostream* os) { *os << c.name; }

// Frame-limited packets of 25000 frames: records of 400 kB, long enough for a kill to land inside one.
inline const std::vector<std::string> kLongPackets = {"start:immediate", "stop:frames", "duration_ms:400"};
