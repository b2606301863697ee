// The packet assembler on small streams of (sample, DIN word) pairs, without files or a device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "packet/packet_assembler.h"
#include "packet/receive_loop.h"
#include "packet_output/packet_history.h"

namespace {

// DIN words: DI_SYN2 low or high (bit 13, or bit 17 in H17), and DI1 (bit 0).
constexpr uint32_t L = 0;
constexpr uint32_t H = 0x2000;
constexpr uint32_t H17 = 0x20000;
constexpr uint32_t D = 0x1;

// A packet's facts as handed over, its index beside them.
struct Handed {
  uint64_t index;
  uint64_t packets_seen;
  double packets_per_second;
  std::string close_reason;
  uint64_t zeroed;
  uint64_t stored;
  uint64_t emitted_ms;
  uint64_t first_adc_sample;
};

// Keeps what it is handed, and the newest packets in a history as the run's outputs do, whose
// dropped packet it hands back for its lists.
struct RecordingSink : PacketSink {
  explicit RecordingSink(uint32_t history_limit) : history(history_limit) {}
  std::vector<Packet> appended;
  std::vector<Handed> facts;
  PacketHistory history;
  // How much of the console was written when each packet was handed over, to tell the order apart.
  std::ostringstream* console = nullptr;
  std::vector<std::size_t> console_at_append;
  std::size_t failing_append = 0;  // from 1; this one throws as a full disk would, 0: none
  Packet takePacket(Packet&& packet, const PacketFacts& f) override {
    if (appended.size() + 1 == failing_append) throw std::runtime_error("append failed");
    appended.push_back(packet);
    console_at_append.push_back(static_cast<std::size_t>(console->tellp()));
    facts.push_back({packet.index, f.packets_seen, f.packets_per_second, f.close_reason, f.zeroed_samples,
                     f.stored_samples, f.emitted_ms, f.first_adc_sample});
    return history.push(std::move(packet));
  }
};

AssemblerSettings settings(SyncMode start, StopMode stop, uint32_t channels, Di1Mode di1, uint64_t max_frames,
                           uint32_t packet_limit = 0) {
  return AssemblerSettings{start, stop, channels, di1, packet_limit, max_frames, 1000.0};
}

struct Harness {
  explicit Harness(const AssemblerSettings& s, uint32_t history_limit = 0)
      : sink(history_limit), assembler(s, buffer, stats, sink, out, [this] { return tick; }) {
    stats.start(0);
    sink.console = &out;
  }

  // As the receive loop does: pairs stop at done. Pair n (from 1) carries the sample n.
  std::size_t feed(const std::vector<uint32_t>& words) {
    std::size_t processed = 0;
    for (uint32_t word : words) {
      if (assembler.done()) break;
      ++processed;
      assembler.processPair(static_cast<double>(++pair_number), word);
    }
    return processed;
  }

  void userStop() {
    if (assembler.packetOpen()) assembler.finishPacket(CloseReason::user_stop);
    assembler.markDone();
  }

  // "index:close reason:ch1|ch2|di1" per emitted packet.
  std::vector<std::string> described() const {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < sink.appended.size(); ++i) {
      const Packet& p = sink.appended[i];
      std::ostringstream line;
      line << p.index << ":" << sink.facts[i].close_reason << ":";
      for (std::size_t j = 0; j < p.ch1.size(); ++j) line << (j ? " " : "") << p.ch1[j];
      line << "|";
      for (std::size_t j = 0; j < p.ch2.size(); ++j) line << (j ? " " : "") << p.ch2[j];
      line << "|";
      for (std::size_t j = 0; j < p.di1.size(); ++j) line << (j ? " " : "") << int{p.di1[j]};
      lines.push_back(line.str());
    }
    return lines;
  }

  PacketBuffer buffer;
  CaptureStats stats;
  RecordingSink sink;
  std::ostringstream out;
  uint64_t tick = 0;
  uint64_t pair_number = 0;
  PacketAssembler assembler;
};

struct StreamCase {
  const char* name;
  AssemblerSettings settings;
  std::vector<uint32_t> words;
  bool user_stop_at_end;
  std::vector<std::string> packets;
  std::size_t processed;  // pairs taken before done; words.size() when the run never ends by itself
};

void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

class AssemblerStream : public testing::TestWithParam<StreamCase> {};

TEST_P(AssemblerStream, EmitsThePackets) {
  const StreamCase& c = GetParam();
  Harness h(c.settings);
  EXPECT_EQ(h.feed(c.words), c.processed);
  if (c.user_stop_at_end) h.userStop();
  EXPECT_EQ(h.described(), c.packets);
  // Every emitted packet satisfies the record's invariants.
  for (const Packet& p : h.sink.appended) {
    EXPECT_GE(p.ch1.size(), 1u);
    EXPECT_LE(p.ch1.size(), c.settings.max_frames);
    EXPECT_EQ(p.ch2.size(), c.settings.channel_count == 2 ? p.ch1.size() : 0u);
    EXPECT_EQ(p.di1.size(), c.settings.di1 == Di1Mode::trace ? p.ch1.size() : 0u);
    EXPECT_EQ(p.channel_count, c.settings.channel_count);
    EXPECT_EQ(p.has_di1_trace, c.settings.di1 == Di1Mode::trace);
  }
  EXPECT_EQ(h.stats.total.packets, c.packets.size());
  // Each record is in the spool before its line is printed, and the line follows at once.
  ASSERT_EQ(h.sink.console_at_append.size(), h.sink.appended.size());
  for (std::size_t i = 0; i < h.sink.appended.size(); ++i)
    EXPECT_EQ(h.sink.console_at_append[i], h.out.str().find("Packet " + std::to_string(i + 1) + ": "))
        << "packet " << i + 1;
}

constexpr auto kImmediate = SyncMode::internal;
constexpr auto kRise = SyncMode::di_syn2_rise;
constexpr auto kFall = SyncMode::di_syn2_fall;
constexpr auto kStopFrames = StopMode::frames;
constexpr auto kStopRise = StopMode::di_syn2_rise;
constexpr auto kStopFall = StopMode::di_syn2_fall;
constexpr auto kZero = Di1Mode::zero;
constexpr auto kTrace = Di1Mode::trace;
constexpr auto kIgnore = Di1Mode::ignore;

INSTANTIATE_TEST_SUITE_P(
    Cases, AssemblerStream,
    testing::Values(
        // Start sources.
        StreamCase{"ImmediateFrameLimitThenUserStop", settings(kImmediate, kStopFrames, 1, kIgnore, 3),
                   {L, L, L, L, L, L, L}, true,
                   {"1:duration limit:1 2 3||", "2:duration limit:4 5 6||", "3:user stop:7||"}, 7},
        StreamCase{"RiseStartFallStopBit13OrBit17", settings(kRise, kStopFall, 1, kIgnore, 10),
                   {L, L, H, H, H, L, L, H, H17, L}, false,
                   {"1:DI_SYN2 edge:3 4 5||", "2:DI_SYN2 edge:8 9||"}, 10},
        StreamCase{"RiseStartLineHighOnFirstPair", settings(kRise, kStopFall, 1, kIgnore, 10),
                   {H, H, L}, false, {"1:DI_SYN2 edge:1 2||"}, 3},
        // A start edge while a packet is open changes nothing.
        StreamCase{"FallStartLineHighOnFirstPair", settings(kFall, kStopRise, 1, kIgnore, 10),
                   {H, H, L, L, H, L, H}, false,
                   {"1:DI_SYN2 edge:1 2 3 4||", "2:DI_SYN2 edge:6||"}, 7},
        StreamCase{"FallStartLineLowOnFirstPair", settings(kFall, kStopRise, 1, kIgnore, 10),
                   {L, H, L, L, H}, false, {"1:DI_SYN2 edge:3 4||"}, 5},
        // Sources the module waited for open at once, whatever the line, and only once: the run
        // is done when that packet closes, emitted or empty.
        StreamCase{"StartInCollectsOnePacket", settings(SyncMode::conv_in, kStopFall, 1, kIgnore, 10),
                   {L, L, H, L, H, L, L}, false, {"1:DI_SYN2 edge:1 2 3||"}, 4},
        StreamCase{"DiSyn1RiseCollectsOnePacket", settings(SyncMode::di_syn1_rise, kStopFall, 1, kIgnore, 10),
                   {H, L, H, L}, false, {"1:DI_SYN2 edge:1||"}, 2},
        StreamCase{"DiSyn1FallCollectsOnePacket", settings(SyncMode::di_syn1_fall, kStopFall, 1, kIgnore, 2),
                   {L, L, L, L}, false, {"1:duration limit:1 2||"}, 2},
        StreamCase{"StartInPacketClosedEmptyEndsTheRun", settings(SyncMode::conv_in, kStopFall, 2, kIgnore, 10),
                   {H, L, H, H, H, L}, false, {}, 2},
        // Stop sources; no edge is seen on the first pair of the run.
        StreamCase{"FramesStopIgnoresEdges", settings(kImmediate, kStopFrames, 1, kIgnore, 2),
                   {H, L, H, L, H}, false, {"1:duration limit:1 2||", "2:duration limit:3 4||"}, 5},
        StreamCase{"ImmediateRiseStopLosesTheEdgePair", settings(kImmediate, kStopRise, 1, kIgnore, 10),
                   {H, H, L, H, L, L, H}, false, {"1:DI_SYN2 edge:1 2 3||", "2:DI_SYN2 edge:5 6||"}, 7},
        // Frame limit.
        StreamCase{"TwoChannelFrameLimit", settings(kImmediate, kStopFrames, 2, kIgnore, 2),
                   {L, L, L, L, L}, false, {"1:duration limit:1 3|2 4|"}, 5},
        StreamCase{"MaxFramesOne", settings(kImmediate, kStopFrames, 1, kIgnore, 1),
                   {L, L, L}, false, {"1:duration limit:1||", "2:duration limit:2||", "3:duration limit:3||"}, 3},
        // Two channels: an empty packet takes no index; a stop after a CH1 sample cuts that frame.
        StreamCase{"EmptyPacketTakesNoIndex", settings(kRise, kStopFall, 2, kIgnore, 10),
                   {L, L, H, L, L, L, H, H, H, L}, false, {"1:DI_SYN2 edge:7|8|"}, 10},
        StreamCase{"StartOnCh2ConversionWaitsForCh1", settings(kRise, kStopFall, 2, kIgnore, 10),
                   {L, H, H, H, L}, false, {"1:DI_SYN2 edge:3|4|"}, 5},
        StreamCase{"UserStopWithoutACompleteFrame", settings(kImmediate, kStopFrames, 2, kIgnore, 10),
                   {L}, true, {}, 1},
        // DI1 policies.
        StreamCase{"ZeroOnChangeFirstPairIsNoChange", settings(kImmediate, kStopFrames, 1, kZero, 10),
                   {D, D, L, L, D}, true, {"1:user stop:1 2 0 4 0||"}, 5},
        StreamCase{"ZeroOnEveryToggle", settings(kImmediate, kStopFrames, 1, kZero, 10),
                   {L, D, L, D}, true, {"1:user stop:1 0 0 0||"}, 4},
        StreamCase{"ZeroTracksDi1WhileWaiting", settings(kRise, kStopFall, 1, kZero, 10),
                   {L, L | D, H | D, H, L}, false, {"1:DI_SYN2 edge:3 0||"}, 5},
        StreamCase{"TraceTakesDi1AtEachFramesFirstConversion", settings(kImmediate, kStopFrames, 2, kTrace, 2),
                   {D, L, L, D}, false, {"1:duration limit:1 3|2 4|1 0"}, 4},
        StreamCase{"TraceDropsThePendingValueOfACutFrame", settings(kRise, kStopFall, 2, kTrace, 10),
                   {H | D, H, H, L}, false, {"1:DI_SYN2 edge:1|2|1"}, 4},
        StreamCase{"IgnoreKeepsSamples", settings(kImmediate, kStopFrames, 1, kIgnore, 10),
                   {L, D, L}, true, {"1:user stop:1 2 3||"}, 3},
        // The packet limit ends the run in the middle of a block.
        StreamCase{"PacketLimitAtFrameLimit", settings(kImmediate, kStopFrames, 1, kIgnore, 2, 2),
                   {L, L, L, L, L, L, L}, false, {"1:duration limit:1 2||", "2:duration limit:3 4||"}, 4},
        StreamCase{"PacketLimitAtStopEdge", settings(kRise, kStopFall, 1, kIgnore, 10, 1),
                   {L, H, H, L, H, H, L}, false, {"1:DI_SYN2 edge:2 3||"}, 4}),
    [](const testing::TestParamInfo<StreamCase>& case_info) { return std::string(case_info.param.name); });

TEST(PacketAssembler, PacketLinesAndRate) {
  AssemblerSettings s = settings(kImmediate, kStopFrames, 2, kZero, 12500);
  s.frame_rate = 125000.0;
  Harness h(s);
  h.tick = 50;
  h.feed(std::vector<uint32_t>(25000, L));
  h.tick = 400;
  h.feed(std::vector<uint32_t>(25000, L));
  // Two DI1 changes in the third packet.
  std::vector<uint32_t> third(25000, L);
  for (std::size_t i = 100; i < 200; ++i) third[i] = D;
  h.tick = 500;
  h.feed(third);
  EXPECT_EQ(h.out.str(),
            "Packet 1: frames/ch=12500, duration_ms=100.000, close_reason=duration limit, "
            "zeroed_on_DI1_change=0.000% (0/25000)\n"
            "  packets/s(avg)=0.000 (warming up)\n"
            "Packet 2: frames/ch=12500, duration_ms=100.000, close_reason=duration limit, "
            "zeroed_on_DI1_change=0.000% (0/25000)\n"
            "  packets/s(avg)=5.000\n"
            "Packet 3: frames/ch=12500, duration_ms=100.000, close_reason=duration limit, "
            "zeroed_on_DI1_change=0.008% (2/25000)\n"
            "  packets/s(avg)=6.000\n");
  EXPECT_EQ(h.stats.total.zeroed_samples, 2u);
  EXPECT_EQ(h.stats.total.kept_samples, 75000u);
  EXPECT_EQ(h.stats.total.frames, 37500u);
}

// A record that cannot be appended ends the run without its line: no console names a packet
// that the spool lacks.
TEST(PacketAssembler, FailedAppendPrintsNoLine) {
  Harness h(settings(kImmediate, kStopFrames, 1, kTrace, 2));
  h.sink.failing_append = 2;
  h.tick = 1000;
  EXPECT_THROW(h.feed({D, L, L, D}), std::runtime_error);
  EXPECT_EQ(h.out.str(),
            "Packet 1: frames/ch=2, duration_ms=2.000, close_reason=duration limit, di1_trace_frames=2\n"
            "  packets/s(avg)=1.000\n");
  EXPECT_EQ(h.sink.appended.size(), 1u);
  EXPECT_EQ(h.stats.total.packets, 1u);
}

TEST(PacketAssembler, TraceAndIgnoreLines) {
  Harness trace(settings(kImmediate, kStopFrames, 1, kTrace, 2));
  trace.tick = 1000;
  trace.feed({D, L});
  EXPECT_EQ(trace.out.str(),
            "Packet 1: frames/ch=2, duration_ms=2.000, close_reason=duration limit, di1_trace_frames=2\n"
            "  packets/s(avg)=1.000\n");

  Harness ignore(settings(kImmediate, kStopRise, 1, kIgnore, 10));
  ignore.tick = 2000;
  ignore.feed({L, L, L, H});
  EXPECT_EQ(ignore.out.str(), "Packet 1: frames/ch=3, duration_ms=3.000, close_reason=DI_SYN2 edge\n"
                              "  packets/s(avg)=0.500\n");
}

// Every emitted packet goes over with its facts and the tick it was emitted at; how often the
// live files show one is for the outputs to decide.
TEST(PacketAssembler, EveryPacketGoesOverWithItsFacts) {
  Harness h(settings(kImmediate, kStopFrames, 1, kZero, 2));
  const uint64_t ticks[] = {10, 500, 1009, 1010, 2500};
  for (uint64_t tick : ticks) {
    h.tick = tick;
    h.feed({L, D});
  }
  ASSERT_EQ(h.sink.facts.size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(h.sink.facts[i].index, i + 1);
    EXPECT_EQ(h.sink.facts[i].packets_seen, i + 1);
    EXPECT_EQ(h.sink.facts[i].emitted_ms, ticks[i]);
  }
  const Handed& last = h.sink.facts[4];
  EXPECT_DOUBLE_EQ(last.packets_per_second, 2.0);
  EXPECT_EQ(last.close_reason, "duration limit");
  EXPECT_EQ(last.zeroed, 2u);  // L after D and D after L
  EXPECT_EQ(last.stored, 2u);
  EXPECT_EQ(h.sink.appended.size(), 5u);
}

// A packet closed by the user's stop carries the facts of its own time: its rate is that of the
// moment it closed.
TEST(PacketAssembler, UserStopPacketGoesOverWithItsOwnFacts) {
  Harness h(settings(kImmediate, kStopFrames, 1, kZero, 2), 1);
  for (uint64_t tick : {10u, 500u, 1009u, 1010u, 1500u}) {
    h.tick = tick;
    h.feed({L, D});
  }
  h.tick = 1600;
  h.feed({L});
  h.userStop();
  ASSERT_EQ(h.sink.facts.size(), 6u);
  const Handed& end = h.sink.facts.back();
  EXPECT_EQ(end.index, 6u);
  EXPECT_EQ(end.packets_seen, 6u);
  EXPECT_DOUBLE_EQ(end.packets_per_second, 6.0 / 1.6);
  EXPECT_EQ(end.close_reason, "user stop");
  EXPECT_EQ(end.zeroed, 1u);  // L after D
  EXPECT_EQ(end.stored, 1u);
  EXPECT_EQ(end.emitted_ms, 1600u);
  EXPECT_EQ(h.sink.appended.back().ch1, std::vector<double>{0.0});
}

// A packet still open when the run ends was never emitted: nothing of it goes over.
TEST(PacketAssembler, AnOpenPacketIsNotHandedOver) {
  Harness h(settings(kImmediate, kStopFrames, 1, kIgnore, 4));
  h.feed({L, L});
  ASSERT_TRUE(h.assembler.packetOpen());
  EXPECT_TRUE(h.sink.appended.empty());
}

TEST(PacketAssembler, RateWarmsUpForATenthOfASecond) {
  Harness h(settings(kImmediate, kStopFrames, 1, kIgnore, 1));
  h.feed({L, L, L});
  EXPECT_EQ(h.sink.facts.size(), 3u);
  EXPECT_EQ(h.sink.facts[1].packets_per_second, 0.0);  // warming up
}

TEST(PacketAssembler, HistoryKeepsTheNewestPackets) {
  Harness one(settings(kImmediate, kStopFrames, 1, kIgnore, 1), 1);
  one.feed({L, L, L});
  ASSERT_EQ(one.sink.history.size(), 1u);
  EXPECT_EQ(one.sink.history.newest().index, 3u);
  EXPECT_EQ(one.sink.history.newest().ch1, std::vector<double>{3.0});

  Harness all(settings(kImmediate, kStopFrames, 1, kIgnore, 1), 0);
  all.feed(std::vector<uint32_t>(60, L));
  const std::vector<Packet> kept = all.sink.history.takeAll();
  ASSERT_EQ(kept.size(), 60u);
  EXPECT_EQ(kept.front().index, 1u);
  EXPECT_EQ(kept.back().index, 60u);
  EXPECT_EQ(all.sink.history.size(), 0u);
}

TEST(PacketAssembler, StopFlagPathFinishesWithUserStop) {
  Harness h(settings(kRise, kStopFall, 2, kZero, 100));
  h.feed({H, H, H | D, H | D});
  ASSERT_TRUE(h.assembler.packetOpen());
  h.userStop();
  EXPECT_FALSE(h.assembler.packetOpen());
  EXPECT_TRUE(h.assembler.done());
  EXPECT_EQ(h.described(), std::vector<std::string>{"1:user stop:1 0|2 4|"});
  EXPECT_EQ(h.sink.facts[0].zeroed, 1u);
  EXPECT_EQ(h.sink.facts[0].stored, 4u);
}

// Everything a run left behind: packets, their facts, console lines, counters.
std::string transcript(const Harness& h) {
  std::ostringstream text;
  for (const std::string& packet : h.described()) text << packet << '\n';
  for (const Handed& f : h.sink.facts)
    text << "facts " << f.index << ' ' << f.packets_seen << ' ' << f.packets_per_second << ' ' << f.close_reason
         << ' ' << f.zeroed << '/' << f.stored << ' ' << f.emitted_ms << " first sample " << f.first_adc_sample
         << '\n';
  text << h.out.str();
  for (const StatCounters* c : {&h.stats.window, &h.stats.total})
    text << c->kept_samples << ' ' << c->frames << ' ' << c->zeroed_samples << ' ' << c->packets << '\n';
  text << "history " << h.sink.history.size() << " open " << h.assembler.packetOpen() << " done " << h.assembler.done();
  return text.str();
}

AssemblerSettings randomSettings(std::mt19937& random) {
  const SyncMode starts[] = {SyncMode::internal,     SyncMode::conv_in,      SyncMode::di_syn1_rise,
                             SyncMode::di_syn1_fall, SyncMode::di_syn2_rise, SyncMode::di_syn2_fall};
  const StopMode stops[] = {StopMode::frames, StopMode::di_syn2_rise, StopMode::di_syn2_fall};
  const Di1Mode di1_modes[] = {Di1Mode::zero, Di1Mode::trace, Di1Mode::ignore};
  const uint64_t max_frames[] = {1, 2, 3, 5, 8, 13, 40, 1000};
  const uint32_t limits[] = {0, 0, 0, 1, 2, 3, 7};
  auto pick = [&random](const auto& values) {
    return values[std::uniform_int_distribution<std::size_t>(0, std::size(values) - 1)(random)];
  };
  const SyncMode start = pick(starts);
  const StopMode stop = pick(stops);
  const uint32_t channels = std::uniform_int_distribution<uint32_t>(1, 2)(random);
  const Di1Mode di1 = pick(di1_modes);
  const uint64_t frames = pick(max_frames);
  return settings(start, stop, channels, di1, frames, pick(limits));
}

// DI_SYN2 and DI1 each hold their level for runs of random length around a mean that differs
// from stream to stream; a high DI_SYN2 shows as bit 13, bit 17 or both, changing within a run,
// and bits the assembler must not look at change at random.
std::vector<uint32_t> randomWords(std::mt19937& random, std::size_t count) {
  const double means[] = {1.0, 2.0, 6.0, 40.0, 400.0};
  auto run_length = [&random](double mean) {
    return std::geometric_distribution<std::size_t>(1.0 / mean)(random) + 1;
  };
  const double syn2_mean = means[std::uniform_int_distribution<int>(0, 4)(random)];
  const double di1_mean = means[std::uniform_int_distribution<int>(0, 4)(random)];
  const uint32_t high_forms[] = {0x2000, 0x20000, 0x22000};
  std::vector<uint32_t> words(count);
  bool syn2 = random() % 2 != 0;
  bool di1 = random() % 2 != 0;
  std::size_t syn2_left = run_length(syn2_mean);
  std::size_t di1_left = run_length(di1_mean);
  for (uint32_t& word : words) {
    if (syn2_left-- == 0) {
      syn2 = !syn2;
      syn2_left = run_length(syn2_mean) - 1;
    }
    if (di1_left-- == 0) {
      di1 = !di1;
      di1_left = run_length(di1_mean) - 1;
    }
    word = static_cast<uint32_t>(random()) & 0x4001dffe;  // everything but DI1 and DI_SYN2
    if (syn2) word |= high_forms[random() % 3];
    if (di1) word |= 0x1;
  }
  return words;
}

// Cuts count values into blocks of random sizes (some empty), at least `minimum_blocks` of them.
std::vector<std::size_t> randomBlocks(std::mt19937& random, std::size_t count, std::size_t minimum_blocks) {
  const std::size_t largest[] = {1, 3, 17, 100, 100000};
  const std::size_t most = largest[std::uniform_int_distribution<int>(0, 4)(random)];
  std::vector<std::size_t> blocks;
  for (std::size_t left = count; left > 0 || blocks.size() < minimum_blocks;) {
    const std::size_t size = std::min(left, std::uniform_int_distribution<std::size_t>(0, most)(random));
    blocks.push_back(size);
    left -= size;
  }
  return blocks;
}

// Blocks of pairs (processPairs, and the pairing queues of the receive loop) against the same
// pairs one at a time (processPair), on random streams whose DI_SYN2 and DI1 lines change
// anywhere from every pair to seldom, under every start, stop and DI1 mode.
TEST(PacketAssemblerEquivalence, BlocksEmitWhatSinglePairsEmit) {
  std::mt19937 random(2024);
  for (int trial = 0; trial < 2000; ++trial) {
    const AssemblerSettings s = randomSettings(random);
    const std::size_t count = std::uniform_int_distribution<std::size_t>(0, trial % 10 == 0 ? 3000 : 300)(random);
    const std::vector<uint32_t> words = randomWords(random, count);
    std::vector<double> samples(count);
    for (std::size_t i = 0; i < count; ++i) samples[i] = static_cast<double>(i + 1);
    SCOPED_TRACE(testing::Message() << "trial " << trial << ": start=" << static_cast<int>(s.start)
                                    << " stop=" << static_cast<int>(s.stop) << " channels=" << s.channel_count
                                    << " di1=" << static_cast<int>(s.di1) << " max_frames=" << s.max_frames
                                    << " packet_limit=" << s.packet_limit << " pairs=" << count);

    Harness single(s);
    std::size_t single_taken = 0;
    while (single_taken < count && !single.assembler.done()) {
      single.assembler.processPair(samples[single_taken], words[single_taken]);
      ++single_taken;
    }

    Harness blocks(s);
    std::size_t block_taken = 0;
    for (std::size_t size : randomBlocks(random, count, 1)) {
      if (blocks.assembler.done()) break;
      const std::size_t taken = blocks.assembler.processPairs(samples.data() + block_taken, words.data() + block_taken, size);
      EXPECT_TRUE(taken == size || blocks.assembler.done()) << "took " << taken << " of " << size;
      block_taken += taken;
    }
    EXPECT_EQ(block_taken, single_taken);

    // The ADC and DIN values of a block arrive in counts of their own, as they may from the module.
    Harness queued(s);
    PairingQueues queues(4);
    const std::vector<std::size_t> adc_blocks = randomBlocks(random, count, 1);
    const std::vector<std::size_t> din_blocks = randomBlocks(random, count, adc_blocks.size());
    std::size_t adc_at = 0, din_at = 0;
    for (std::size_t i = 0; i < din_blocks.size(); ++i) {
      const std::size_t adc_size = i < adc_blocks.size() ? adc_blocks[i] : 0;
      pairDecodedBlock(queues, std::span(samples).subspan(adc_at, adc_size),
                       std::span(words).subspan(din_at, din_blocks[i]), queued.assembler);
      adc_at += adc_size;
      din_at += din_blocks[i];
    }
    EXPECT_TRUE(queued.assembler.done() || queues.empty());

    for (Harness* run : {&single, &blocks, &queued}) run->userStop();
    // Sample n of the stream carries the value n + 1, so a packet's first CH1 value names the
    // sample it started at (one zeroed on a DI1 change names nothing).
    for (std::size_t i = 0; i < single.sink.appended.size(); ++i) {
      const double first = single.sink.appended[i].ch1[0];
      if (first != 0) {
        EXPECT_EQ(single.sink.facts[i].first_adc_sample + 1, static_cast<uint64_t>(first)) << "packet " << i + 1;
      }
    }
    const std::string expected = transcript(single);
    EXPECT_EQ(transcript(blocks), expected);
    EXPECT_EQ(transcript(queued), expected);
    if (testing::Test::HasFailure()) return;
  }
}

}  // namespace
