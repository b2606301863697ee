// Overflow, receive failures, forced status codes and the texts of every code.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "sim_fixture.h"

namespace {

class SimFaults : public SimFixture {};

// A caller that does not read for longer than the buffer lasts: the buffered words still
// come, then decoding reports -11.
TEST_F(SimFaults, FallingBehindTheBufferGivesOverflowMinusEleven) {
  X502Handle h = openModule();
  StreamSetup setup;
  // 20000 words at 2 Mwords/s last 10 ms, so a sleep of 60 ms lets about 120000 words fall due,
  // six times what fits.
  setup.buffer_words = 20000;  // 10 ms at 2 Mwords/s
  startStream(api_, h, setup);
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  // The request is far larger than the buffer, so the call ends through the overflow status and
  // not because it has enough words.
  const Decoded d = receiveWords(api_, h, 1000000, 4096, 0);
  EXPECT_EQ(d.status, -11);
  EXPECT_EQ(d.adc.size() + d.din.size(), 20000u);
}

TEST_F(SimFaults, ReadingInTimeNeverOverflows) {
  X502Handle h = openModule();
  StreamSetup setup;
  setup.buffer_words = 200000;  // 100 ms
  startStream(api_, h, setup);
  // 400000 words are 200 ms of stream, twice what the buffer holds, so this passes only if reading
  // keeps draining it.
  const Decoded d = receiveWords(api_, h, 400000, 8192, 50);
  EXPECT_EQ(d.status, 0);
  EXPECT_EQ(d.raw_words, 400000u);
}

TEST_F(SimFaults, ForcedOverflowComesAfterTheGivenWords) {
  // Without real-time pacing the overflow depends on the word count alone, so exactly 5000 samples
  // can be expected.
  useScenario("pacing as_fast_as_read\noverflow_after 5000\n");
  X502Handle h = openModule();
  startStream(api_, h, StreamSetup{});
  const Decoded d = receiveWords(api_, h, 100000, 1024);
  EXPECT_EQ(d.status, -11);
  EXPECT_EQ(d.adc.size() + d.din.size(), 5000u);
}

TEST_F(SimFaults, ReceiveFailsAfterTheGivenWords) {
  useScenario("pacing as_fast_as_read\nrecv_fail_after 3000 -12\n");
  X502Handle h = openModule();
  startStream(api_, h, StreamSetup{});
  std::vector<uint32_t> raw(2048);
  EXPECT_EQ(api_.X502_Recv(h, raw.data(), 2048, 10), 2048);
  // 3000 words are 2048 and then 952: the words before the failure still come, as a short read,
  // and the error follows on the next call. It then stays, as the repeated -12 checks.
  EXPECT_EQ(api_.X502_Recv(h, raw.data(), 2048, 10), 952);
  EXPECT_EQ(api_.X502_Recv(h, raw.data(), 2048, 10), -12);
  EXPECT_EQ(api_.X502_Recv(h, raw.data(), 2048, 10), -12);
}

// The length of results also sets how many calls the test makes.
struct ForcedCase {
  const char* name;
  const char* setting;
  std::vector<int32_t> results;  // of successive X502_SetSyncMode calls
};

class ForcedStatus : public SimFixture, public testing::WithParamInterface<ForcedCase> {};

TEST_P(ForcedStatus, ComesBackFromTheForcedCallsOnly) {
  useScenario(GetParam().setting);
  X502Handle h = openModule();
  std::vector<int32_t> results;
  for (std::size_t i = 0; i < GetParam().results.size(); ++i) results.push_back(api_.X502_SetSyncMode(h, 2));
  EXPECT_EQ(results, GetParam().results);
}

// after=1 lets one call through before forcing starts, and times=1 ends it after one forced call.
// With both, four calls give 0, -6, 0, 0.
INSTANTIATE_TEST_SUITE_P(
    Rules, ForcedStatus,
    testing::Values(ForcedCase{"always", "force X502_SetSyncMode -2\n", {-2, -2, -2}},
                    ForcedCase{"positive", "force X502_SetSyncMode 7\n", {7, 7}},
                    ForcedCase{"after_one", "force X502_SetSyncMode -6 after=1\n", {0, -6, -6}},
                    ForcedCase{"once_after_one", "force X502_SetSyncMode -6 after=1 times=1\n", {0, -6, 0, 0}}),
    [](const testing::TestParamInfo<ForcedCase>& param_info) { return std::string(param_info.param.name); });

TEST_F(SimFaults, ForcedCallHasNoEffect) {
  useScenario("pacing as_fast_as_read\nforce X502_SetLChannelCount -2\n");
  X502Handle h = openModule();
  EXPECT_THROW(startStream(api_, h, StreamSetup{}), std::runtime_error);
  // The request for two channels was refused, so the module keeps its single default one.
  double adc = 0, frame = 0;
  ASSERT_EQ(api_.X502_GetAdcFreq(h, &adc, &frame), 0);
  EXPECT_DOUBLE_EQ(frame, adc);
}

TEST_F(SimFaults, ForcedCreateReturnsNullAndForcedRecvItsCode) {
  useScenario("force X502_Create -1\n");
  EXPECT_EQ(api_.X502_Create(), nullptr);
  // This scenario replaces the first one. If the forced X502_Create were still in effect,
  // openModule could not get a handle.
  useScenario("pacing as_fast_as_read\nforce X502_Recv -12 after=1\n");
  X502Handle h = openModule();
  startStream(api_, h, StreamSetup{});
  std::vector<uint32_t> raw(64);
  EXPECT_EQ(api_.X502_Recv(h, raw.data(), 64, 10), 64);
  EXPECT_EQ(api_.X502_Recv(h, raw.data(), 64, 10), -12);
}

// Every status the module returns on its own has a text; -20 has an empty one and -21 none.
TEST_F(SimFaults, ErrorStringsCoverEveryCode) {
  for (int32_t code = -14; code <= 0; ++code) {
    const char* text = api_.X502_GetErrorString(code);
    // Has to be an assertion that ends the test, because std::strlen on a null pointer is
    // undefined.
    ASSERT_NE(text, nullptr) << code;
    EXPECT_GT(std::strlen(text), 0u) << code;
  }
  EXPECT_STREQ(api_.X502_GetErrorString(-11), "Input stream buffer overflow");
  ASSERT_NE(api_.X502_GetErrorString(-20), nullptr);
  EXPECT_STREQ(api_.X502_GetErrorString(-20), "");
  EXPECT_EQ(api_.X502_GetErrorString(-21), nullptr);
  EXPECT_STREQ(api_.X502_GetErrorString(12345), "Unknown error code");
}

TEST_F(SimFaults, ConfigurationNeedsAnOpenModuleAndStoppedStreams) {
  X502Handle h = api_.X502_Create();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(api_.X502_SetSyncMode(h, 2), -3);
  // The null buffer does not matter here: the closed module is what gets reported.
  EXPECT_EQ(api_.X502_GetDevInfo2(h, nullptr, 680), -3);
  api_.X502_Free(h);
  h = openModule();
  startStream(api_, h, StreamSetup{});
  // While streams run, both a configuration change and a second start are refused with -6. After
  // the stop, receiving is what fails, with -7.
  EXPECT_EQ(api_.X502_SetSyncMode(h, 2), -6);
  EXPECT_EQ(api_.X502_StreamsStart(h), -6);
  EXPECT_EQ(api_.X502_StreamsStop(h), 0);
  std::vector<uint32_t> raw(16);
  EXPECT_EQ(api_.X502_Recv(h, raw.data(), 16, 0), -7);
  // With the streams stopped the state no longer stands in the way, so the mode itself is judged
  // and 4 is refused as an invalid argument.
  EXPECT_EQ(api_.X502_SetSyncMode(h, 4), -2);
}

}  // namespace
