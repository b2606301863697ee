// The call trace as tests of the tools read it, and real-time pacing.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "sim_fixture.h"

namespace {

class SimTrace : public SimFixture {};

// The trace is compared as a whole at the end, so an extra, missing or reordered call fails the
// test. Results of most calls are not asserted where they are made, because they show up in the
// trace, and one of them is meant to be an error.
TEST_F(SimTrace, ListsEveryCallWithItsArgumentsResultAndWrittenBackValues) {
  X502Handle h = api_.X502_Create();
  ASSERT_NE(h, nullptr);
  // The address is packed with its first byte highest and traced in dotted form: 0xC0, 0xA8, 0x01,
  // 0x32 reads 192.168.1.50.
  ASSERT_EQ(api_.E502_OpenByIpAddr(h, 0xC0A80132u, 0, 5000), 0);
  api_.X502_StreamsStop(h);
  // Masks are traced in decimal, so 0x73 appears as 115 and, further down, 0x24 as 36.
  api_.X502_StreamsDisable(h, 0x73);
  api_.X502_SetSyncMode(h, 0);
  api_.X502_SetRefFreq(h, 2000000);
  api_.X502_SetExtRefFreqValue(h, 2000000);
  api_.X502_SetLChannelCount(h, 2);
  api_.X502_SetLChannel(h, 1, 3, 1, 5, 1);
  // These variables are passed by pointer. The trace shows the value on entry before the arrow and
  // the value written back after it: din goes in as 62500.5 and comes out as 62500. The frame rate
  // read back is 2000000 over the 2 logical channels, 1000000.
  double adc = 2000000, frame = 0, din = 62500.5;
  api_.X502_SetAdcFreq(h, &adc, nullptr);
  api_.X502_GetAdcFreq(h, &adc, &frame);
  api_.X502_SetDinFreq(h, &din);
  api_.X502_SetDigInPullup(h, 0x24);
  api_.X502_StreamsEnable(h, 3);
  api_.X502_StreamsStart(h);
  uint32_t ready = 0;
  api_.X502_GetRecvReadyCount(h, &ready);
  uint32_t raw[4] = {};
  // With a timeout of 0 right after the start there is nothing to take yet, so the expected result
  // is 0 words.
  api_.X502_Recv(h, raw, 4, 0);
  api_.X502_GetErrorString(-8);
  api_.X502_Close(h);
  api_.X502_Free(h);

  const std::vector<std::string> expected = {"X502_Create -> ok",
                                             "E502_OpenByIpAddr 192.168.1.50 0 5000 -> 0",
                                             "X502_StreamsStop -> 0",
                                             "X502_StreamsDisable 115 -> 0",
                                             "X502_SetSyncMode 0 -> 0",
                                             "X502_SetRefFreq 2000000 -> 0",
                                             "X502_SetExtRefFreqValue 2000000 -> -8",
                                             "X502_SetLChannelCount 2 -> 0",
                                             "X502_SetLChannel 1 3 1 5 1 -> 0",
                                             "X502_SetAdcFreq 2000000 null -> 0 adc=2000000",
                                             "X502_GetAdcFreq -> 0 adc=2000000 frame=1000000",
                                             "X502_SetDinFreq 62500.5 -> 0 din=62500",
                                             "X502_SetDigInPullup 36 -> 0",
                                             "X502_StreamsEnable 3 -> 0",
                                             "X502_StreamsStart -> 0",
                                             "X502_GetRecvReadyCount -> 0 count=0",
                                             "X502_Recv 4 0 -> 0",
                                             "X502_GetErrorString -8 -> \"External reference frequency out of range\"",
                                             "X502_Close -> 0",
                                             "X502_Free -> 0"};
  // Read after X502_Free so that the closing calls are in the trace too.
  EXPECT_EQ(traceLines(), expected);
}

TEST_F(SimTrace, ShowsDecodingCountsAndQuotedSerials) {
  // Words do not depend on the wall clock here, so the read of 10 can be asserted exactly.
  useScenario("pacing as_fast_as_read\n");
  X502Handle h = handle_ = api_.X502_Create();
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(api_.E502_OpenUsb(h, "1A2B"), 0);
  startStream(api_, h, StreamSetup{});
  uint32_t raw[10] = {};
  ASSERT_EQ(api_.X502_Recv(h, raw, 10, 50), 10);
  double adc[8];
  // Both counts go in as the capacity of their array and come back as the number filled: 8 and 8
  // become 5 and 5, as the 10 words hold equal shares of ADC and DIN.
  uint32_t din[8], adc_count = 8, din_count = 8;
  ASSERT_EQ(api_.X502_ProcessData(h, raw, 10, 1, adc, &adc_count, din, &din_count), 0);
  const std::vector<std::string> lines = traceLines();
  // Guards the indexing below, which would otherwise run outside the vector on a short trace.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[1], "E502_OpenUsb \"1A2B\" -> 0");
  // Counted from the end, since startStream adds its own calls after the opening and their number
  // is of no concern here.
  EXPECT_EQ(lines[lines.size() - 2], "X502_Recv 10 50 -> 10");
  EXPECT_EQ(lines.back(), "X502_ProcessData 10 1 8 8 -> 0 adc=5 din=5");
}

// Words counted over a measured interval of about two seconds, against the configured
// ADC + DIN rate: 250000 + 250000 words/s.
class SimPacing : public SimFixture {};

TEST_F(SimPacing, RealTimeDeliversWordsAtTheConfiguredRates) {
  X502Handle h = openModule();
  StreamSetup setup;
  setup.adc_hz = 250000;
  setup.frame_hz = 125000;
  setup.din_hz = 250000;
  setup.step_words = 500;  // 1 ms of stream per step
  startStream(api_, h, setup);

  using clock = std::chrono::steady_clock;
  std::vector<uint32_t> raw(4096);
  // Takes whatever is ready without waiting. A zero or negative result ends the loop, so an error
  // code is never added to the sum.
  auto drain = [&] {
    uint64_t words = 0;
    for (int32_t got; (got = api_.X502_Recv(h, raw.data(), 4096, 0)) > 0;) words += static_cast<uint32_t>(got);
    return words;
  };
  // Throws away what built up since the start, so that counting begins with an empty queue at the
  // moment the clock is read.
  drain();
  const auto begin = clock::now();
  uint64_t words = 0;
  clock::time_point end;
  do {
    // Waiting up to 20 ms keeps the loop from spinning; the drain after it empties the queue, so
    // the count matches the time taken next.
    const int32_t got = api_.X502_Recv(h, raw.data(), 4096, 20);
    ASSERT_GE(got, 0);
    words += static_cast<uint32_t>(got);
    words += drain();
    end = clock::now();
  } while (end - begin < std::chrono::seconds(2));
  // Dividing by the measured time rather than by 2 s keeps the last pass's overshoot out of the
  // rate.
  const double seconds = std::chrono::duration<double>(end - begin).count();
  // The tolerance is 1 %: about 10000 of 1000000 words, or 20 ms of stream over two seconds.
  EXPECT_NEAR(static_cast<double>(words) / seconds, 500000.0, 5000.0);
}

// 2000 words/s would take 16 s to fill a step of 32768 words; transfers of 50 ms
// bring the first words at once.
TEST_F(SimPacing, SlowStreamHandsOverPartialStepsEveryFiftyMilliseconds) {
  X502Handle h = openModule();
  StreamSetup setup;
  setup.adc_hz = 1000;
  setup.frame_hz = 500;
  setup.din_hz = 1000;
  setup.step_words = 32768;
  startStream(api_, h, setup);
  std::vector<uint32_t> raw(32768);
  // 100 words are 50 ms at 2000 words/s. If they were held back until the step was full, the 1000
  // ms timeout would run out first.
  EXPECT_EQ(api_.X502_Recv(h, raw.data(), 100, 1000), 100);
}

// 2000 words/s in transfers of 10 ms; the clock pauses after 100 ms of stream for 400 ms of
// wall time, and the stream then goes on where it stopped.
TEST_F(SimPacing, PausedClockHoldsTheStreamThenRunsOn) {
  // Both after and for are required and a negative time is refused; a bad scenario shows as a null
  // handle from X502_Create.
  for (const char* refused : {"clock_pause after=100ms\n", "clock_pause for=1s\n", "clock_pause 1s\n",
                              "clock_pause after=-1ms for=1s\n"}) {
    useScenario(refused);
    EXPECT_EQ(api_.X502_Create(), nullptr) << refused;
  }
  useScenario("clock_pause after=100ms for=400ms\n");
  X502Handle h = openModule();
  StreamSetup setup;
  setup.adc_hz = 1000;
  setup.frame_hz = 500;
  setup.din_hz = 1000;
  setup.step_words = 20;
  startStream(api_, h, setup);
  const auto start = std::chrono::steady_clock::now();
  std::vector<uint32_t> raw(4096);
  // Sleeps to a time counted from start, not from the previous call, so delays do not add up and
  // push a reading across an edge of the pause.
  auto drainAt = [&](int ms) {
    std::this_thread::sleep_until(start + std::chrono::milliseconds(ms));
    uint64_t words = 0;
    for (int32_t got; (got = api_.X502_Recv(h, raw.data(), 4096, 0)) > 0;) words += static_cast<uint32_t>(got);
    return words;
  };
  // The pause spans 100 to 500 ms. By 250 ms the stream has run 100 ms, which is 200 words; the
  // tolerance is one step of 20.
  EXPECT_NEAR(static_cast<double>(drainAt(250)), 200.0, 20.0);
  // Waits from about 250 to 350 ms, wholly inside the pause, so the timeout must pass without a
  // word.
  EXPECT_EQ(api_.X502_Recv(h, raw.data(), 100, 100), 0);
  EXPECT_EQ(drainAt(450), 0u);
  // At 700 ms the stream has run 300 ms, 200 ms of them since the pause.
  EXPECT_NEAR(static_cast<double>(drainAt(700)), 400.0, 20.0);
}

}  // namespace
