// The packet tool's receive loop on a scripted module: the binding of the simulated module with
// its receive calls replaced, so that each receive brings what the script says at the time it
// says, on the loop's own fake clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "packet/receive_loop.h"
#include "platform/console_stop.h"
#include "sim_fixture.h"

namespace {

// One receive: the fake clock moves on by advance_ms, then the call returns `words` (0: none).
struct Receive {
  uint64_t advance_ms;
  int32_t words;
};

// The script the replaced calls follow; once it is used up the user asks the run to stop.
struct ScriptedModule {
  std::vector<Receive> receives;
  std::size_t next = 0;
  uint64_t now = 0;
};

ScriptedModule* script = nullptr;

int32_t scriptedReadyCount(X502Handle, uint32_t* count) {
  *count = 0;
  return 0;
}

int32_t scriptedRecv(X502Handle, uint32_t*, uint32_t count, uint32_t) {
  if (script->next == script->receives.size()) {
    platform::StopFlag = 1;
    return 0;
  }
  const Receive& receive = script->receives[script->next++];
  script->now += receive.advance_ms;
  return std::min(receive.words, static_cast<int32_t>(count));
}

// Every other word an ADC sample of 0 V, the rest DIN words with every line low.
int32_t scriptedProcessData(X502Handle, const uint32_t*, uint32_t raw_count, uint32_t, double* adc,
                            uint32_t* adc_count, uint32_t* din, uint32_t* din_count) {
  *adc_count = raw_count / 2;
  *din_count = raw_count - raw_count / 2;
  std::fill(adc, adc + *adc_count, 0.0);
  std::fill(din, din + *din_count, 0u);
  return 0;
}

struct NullSink : PacketSink {
  Packet takePacket(Packet&&, const PacketFacts&) override { return {}; }
};

class ReceiveLoop : public SimFixture {
 protected:
  ReceiveLoop() {
    api_.X502_GetRecvReadyCount = scriptedReadyCount;
    api_.X502_Recv = scriptedRecv;
    api_.X502_ProcessData = scriptedProcessData;
    script = &module_;
  }
  ~ReceiveLoop() override {
    platform::StopFlag = 0;
    script = nullptr;
  }

  // Runs the loop over the script with an immediate start and packets far longer than the
  // run; returns what it wrote to standard error.
  std::string run(SyncMode clock, std::vector<Receive> receives) {
    module_ = ScriptedModule{std::move(receives)};
    platform::StopFlag = 0;
    PacketToolConfig config;
    config.clock = clock;
    config.start = SyncMode::internal;
    config.stop = StopMode::frames;
    config.recv_block = 1024;
    config.stats_period_ms = 0;
    config.start_wait_ms = 10000;
    const DeviceRates rates{1000, 1000, 1000, false};
    DeviceConnection device(&api_);
    PacketBuffer packet_buffer;
    CaptureStats stats;
    NullSink sink;
    std::ostringstream out;
    const TickSource now = [this] { return module_.now; };
    ::ReceiveLoop loop(device, config, rates, now);
    PacketAssembler assembler(assemblerSettingsFor(config, 1000000, 1000), packet_buffer, stats, sink, out, now);
    stats.start(0);

    std::ostringstream err;
    std::streambuf* const standard_error = std::cerr.rdbuf(err.rdbuf());
    try {
      loop.run(assembler, stats);
    } catch (...) {
      std::cerr.rdbuf(standard_error);
      throw;
    }
    std::cerr.rdbuf(standard_error);
    EXPECT_EQ(module_.next, module_.receives.size()) << "the run ended before the script did";
    return err.str();
  }

  ScriptedModule module_;
};

struct ClockHint {
  SyncMode clock;
  const char* warning;
};

// Two stalls, each warned about once when it reaches 5 s and reported with its whole length
// when the data returns; nothing before the first data, nothing for a gap just under 5 s.
TEST_F(ReceiveLoop, WarnsOncePerStallAndSaysWhenTheDataReturns) {
  const std::string di_syn1 = "Warning: no data from the module for 5 s (is the clock on DI_SYN1 running?)\n";
  const std::string di_syn2 = "Warning: no data from the module for 5 s (is the clock on DI_SYN2 running?)\n";
  for (const ClockHint& c :
       {ClockHint{SyncMode::di_syn1_rise, di_syn1.c_str()}, ClockHint{SyncMode::di_syn1_fall, di_syn1.c_str()},
        ClockHint{SyncMode::di_syn2_rise, di_syn2.c_str()}, ClockHint{SyncMode::di_syn2_fall, di_syn2.c_str()},
        ClockHint{SyncMode::conv_in, "Warning: no data from the module for 5 s (is the clock on CONV_IN running?)\n"},
        ClockHint{SyncMode::internal, "Warning: no data from the module for 5 s (module stalled?)\n"}}) {
    SCOPED_TRACE(static_cast<int>(c.clock));
    const std::string err = run(c.clock, {{6000, 0},  // waiting for the first data is not a stall
                                          {0, 64},    // the first data, at 6.000 s
                                          {4999, 0},  {0, 64},             // 4.999 s without: nothing
                                          {3000, 0},  {1999, 0}, {1, 0},   // 5.000 s: the warning
                                          {1000, 0},  {250, 0},  {0, 64},  // back after 6.250 s
                                          {100, 64},  {5000, 0},           // warned again
                                          {50, 64},   {100, 0}});
    EXPECT_EQ(err, std::string(c.warning) + "Data from the module again after 6.250 s\n" + c.warning +
                       "Data from the module again after 5.050 s\n");
  }
}

}  // namespace
