// StreamGenerator against a reference that works every word out on its own, the plain way:
// each signal evaluated at each sample's tick, each pattern cursor asked at each DIN tick,
// the positions recomputed from the word counts. Both are driven by the same random
// sequence of fills (any capacity, any limit tick) and skips, and must agree word for word.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "scenario.h"
#include "stream_generator.h"

namespace {

using sim::kNever;
using sim::StreamLayout;

class ReferenceStream {
 public:
  ReferenceStream(const StreamLayout& layout, const sim::Scenario& scenario) : layout_(layout), scenario_(scenario) {
    for (std::size_t c = 0; c < sim::kMaxLogicalChannels; ++c) {
      const std::size_t input = layout.physical[c] % sim::kPhysicalInputs;
      sources_[c].reset(scenario.analog[input], &scenario.gate_ring[input], &scenario.start_in);
    }
    const double period = std::ldexp(layout.din_divider / layout.din_rate_factor, 32);
    din_period_ = static_cast<uint64_t>(std::clamp(std::round(period), 1.0, 0x1p63));
    resetCursors();
  }

  uint64_t position() const { return adc_ + din_; }
  uint64_t nextTick() const { return std::min(adcTick(adc_), dinTick(din_)); }

  uint32_t fill(uint32_t* out, uint32_t capacity, uint64_t limit_tick) {
    uint32_t n = 0;
    while (n < capacity && position() < layout_.max_words) {
      const uint64_t a = adcTick(adc_), d = dinTick(din_);
      const uint64_t tick = std::min(a, d);
      if (tick == kNever || tick > limit_tick || tick >= layout_.stop_tick) break;
      out[n++] = a <= d ? adcWord(a) : dinWord(d);
    }
    return n;
  }

  void skipTo(uint64_t tick) {
    if (layout_.first_tick == kNever) return;
    const uint64_t last = std::min(tick, layout_.stop_tick == 0 ? 0 : layout_.stop_tick - 1);
    while (adcTick(adc_) <= last) ++adc_;
    while (dinTick(din_) <= last) ++din_;
    resetCursors();
  }

 private:
  bool running() const { return layout_.first_tick != kNever && layout_.ticks_per_second > 0.0; }

  uint64_t adcTick(uint64_t i) const {
    if (!running() || !layout_.adc_on) return kNever;
    const uint64_t frame = i / layout_.channels, channel = i % layout_.channels;
    return layout_.first_tick + (frame * (layout_.channels + layout_.frame_gap) + channel) * layout_.adc_divider;
  }

  uint64_t dinTick(uint64_t k) const {
    if (!running() || !layout_.din_on) return kNever;
    __extension__ typedef unsigned __int128 Wide;
    const Wide tick = layout_.first_tick + ((Wide{k} * din_period_ + 0xFFFFFFFFu) >> 32);
    return tick >= kNever ? kNever : static_cast<uint64_t>(tick);
  }

  uint32_t adcWord(uint64_t tick) {
    const uint32_t c = static_cast<uint32_t>(adc_++ % layout_.channels);
    const double seconds_per_tick = 1.0 / layout_.ticks_per_second;
    const double volts = sources_[c].valueAt(static_cast<double>(tick) * seconds_per_tick);
    const double range = layout_.range_volts[c];
    const double code = std::round(std::clamp(volts, -range, range) * (sim::raw_word::kFullScaleCode / range));
    return (c << 24) | (static_cast<uint32_t>(static_cast<int32_t>(code)) & 0xFFFFFFu);
  }

  uint32_t dinWord(uint64_t tick) {
    ++din_;
    uint32_t word = sim::raw_word::kDinFlag | scenario_.din_other_bits;
    if (di1_.levelAt(tick)) word |= kDi1Bit;
    if (di_syn2_.levelAt(tick)) word |= kDiSyn2Mask;
    if (start_in_.levelAt(tick)) word |= kStartInMask;
    return word;
  }

  // The cursors start again at the next DIN word, as after any seek.
  void resetCursors() {
    const uint64_t d = dinTick(din_);
    const uint64_t at = d == kNever ? 0 : d;
    di1_.reset(scenario_.di1, layout_.ticks_per_second, at);
    di_syn2_.reset(scenario_.di_syn2, layout_.ticks_per_second, at);
    start_in_.reset(scenario_.start_in, layout_.ticks_per_second, at);
  }

  StreamLayout layout_;
  const sim::Scenario& scenario_;
  uint64_t adc_ = 0, din_ = 0;
  uint64_t din_period_ = 0;
  std::array<sim::SignalSource, sim::kMaxLogicalChannels> sources_{};
  sim::PatternCursor di1_, di_syn2_, start_in_;
};

struct StreamCase {
  const char* name;
  const char* scenario;
  double ticks_per_second = 2e6;
  std::vector<uint32_t> physical = {2, 3};  // one logical channel per entry
  uint32_t adc_divider = 1;
  uint32_t frame_gap = 0;
  uint32_t din_divider = 1;
  double din_rate_factor = 1.0;
  uint64_t first_tick = 0;
  uint64_t stop_tick = kNever;
  uint64_t max_words = kNever;
  bool adc_on = true;
  bool din_on = true;
  double range_volts = 0.2;
};

// Failures name the case rather than dump its bytes.
void PrintTo(const StreamCase& c, std::ostream* out) { *out << c.name; }

StreamLayout layoutOf(const StreamCase& c) {
  StreamLayout layout;
  layout.ticks_per_second = c.ticks_per_second;
  layout.channels = static_cast<uint32_t>(c.physical.size());
  layout.adc_divider = c.adc_divider;
  layout.frame_gap = c.frame_gap;
  layout.din_divider = c.din_divider;
  layout.din_rate_factor = c.din_rate_factor;
  layout.adc_on = c.adc_on;
  layout.din_on = c.din_on;
  layout.first_tick = c.first_tick;
  layout.stop_tick = c.stop_tick;
  layout.max_words = c.max_words;
  for (std::size_t i = 0; i < sim::kMaxLogicalChannels; ++i) {
    layout.physical[i] = i < c.physical.size() ? c.physical[i] : 0;
    // Channels take turns at the ranges, so clipping and each code scale both show.
    layout.range_volts[i] = i % 2 == 0 ? c.range_volts : 2.0;
  }
  return layout;
}

// The top-rate bench's wiring, which the cases below vary.
constexpr const char* top_rate_lines =
    "di_syn2 square period=50ms duty=0.4 phase=5ms\n"
    "di1 runs low 7ms high 300us low 13ms high 200us\n"
    "analog_2 square amp=150mV freq=1kHz\n"
    "analog_3 square amp=80mV freq=370Hz duty=0.3\n";

// Nothing ever changes: the stream is one period over and over.
constexpr const char* steady_lines =
    "analog_2 constant 50mV\nanalog_3 constant -3V\ndi1 high\ndin_other_bits 0x0104\n";

class StreamGeneratorIdentity : public testing::TestWithParam<StreamCase> {};

TEST_P(StreamGeneratorIdentity, MatchesTheWordByWordReferenceForAnyFillsAndSkips) {
  const StreamCase& c = GetParam();
  const sim::Scenario scenario = sim::parseScenario(c.scenario, c.name);
  const StreamLayout layout = layoutOf(c);
  for (uint64_t seed = 1; seed <= 3; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    sim::StreamGenerator generator;
    generator.start(layout, scenario);
    ReferenceStream reference(layout, scenario);
    std::mt19937_64 random(seed);
    std::vector<uint32_t> got(70000), want(70000);
    uint64_t compared = 0;
    for (int op = 0; op < 5000 && compared < 400000; ++op) {
      const uint64_t roll = random() % 100;
      // Limits and skips land anywhere from the next word's tick to a few hundred ticks on.
      const uint64_t next = reference.nextTick() == kNever ? 0 : reference.nextTick();
      if (roll < 4) {
        const uint64_t to = next + random() % 3000;
        generator.skipTo(to);
        reference.skipTo(to);
        ASSERT_EQ(generator.position(), reference.position()) << "after skipTo " << to;
        continue;
      }
      // Mostly small fills; now and then one far beyond a step, or up to the end of time.
      const uint32_t capacity = static_cast<uint32_t>(roll < 7 ? random() % 70000 : random() % 700);
      const uint64_t limit = roll < 15 ? kNever : roll < 20 ? kNever - 1 : next + random() % 600;
      const uint32_t n = generator.fill(got.data(), capacity, limit);
      const uint32_t expected = reference.fill(want.data(), capacity, limit);
      ASSERT_EQ(n, expected) << "fill " << op << " of " << capacity << " words up to tick " << limit;
      for (uint32_t i = 0; i < n; ++i)
        ASSERT_EQ(got[i], want[i]) << "word " << compared + i << " (fill " << op << ", index " << i << ")";
      compared += n;
      ASSERT_EQ(generator.position(), reference.position());
    }
    if (layout.first_tick != kNever && layout.stop_tick == kNever && layout.max_words == kNever) {
      EXPECT_GT(compared, 100000u) << "the case should exercise a long stream";
    }
  }
}

std::vector<StreamCase> streamCases() {
  std::vector<StreamCase> cases;
  auto add = [&](StreamCase c) { cases.push_back(std::move(c)); };
  add({.name = "top_rate_fast", .scenario = top_rate_lines});
  // Edges exactly on ticks: 10 kHz at 2 MHz is 100 ticks a half period; 20 kHz on START_IN.
  add({.name = "edges_on_ticks",
       .scenario = "analog_2 square amp=1V freq=10kHz\nanalog_3 square amp=1V freq=250Hz duty=0.25 phase=1ms\n"
                   "start_in square freq=20kHz duty=0.5\ndi1 square period=100us duty=0.5 phase=25us\n"});
  add({.name = "frequencies_not_dividing_the_rate",
       .scenario = "analog_2 square amp=150mV freq=7777Hz duty=0.123 phase=13us\n"
                   "analog_3 square amp=80mV freq=33.3kHz duty=0.77\n"
                   "di_syn2 square freq=3.7kHz duty=0.31 phase=2us\n",
       .ticks_per_second = 1999993.0});
  add({.name = "negative_phase_and_offset",
       .scenario = "analog_2 square amp=1V offset=-0.5V freq=900Hz phase=-3.3ms\n"
                   "analog_3 square amp=3V freq=1.1kHz duty=0.6 phase=-1s\n"
                   "di1 runs high 3us low 11us high 5us phase=-7us\n"});
  add({.name = "duty_edges",
       .scenario = "analog_2 square amp=1V freq=1kHz duty=0\nanalog_3 square amp=1V freq=1kHz duty=1\n"
                   "analog_4 square amp=1V freq=3kHz duty=1.5\nanalog_5 square amp=1V freq=3kHz duty=-0.2\n",
       .physical = {2, 3, 4, 5}});
  add({.name = "no_frequency_and_negative_frequency",
       .scenario = "analog_2 square amp=1V duty=0.3\nanalog_3 square amp=1V freq=-1.7kHz duty=0.3 phase=1ms\n"
                   "analog_4 square amp=1V freq=-2kHz\n",
       .physical = {2, 3, 4}});
  add({.name = "far_phase",
       .scenario = "analog_2 square amp=1V freq=1kHz phase=1e9\nanalog_3 square amp=1V freq=50Hz phase=-3e12\n"});
  add({.name = "faster_than_sampling",
       .scenario = "analog_2 square amp=1V freq=1.3MHz duty=0.4\nanalog_3 square amp=1V freq=333.3kHz\n"
                   "di1 square period=30ns duty=0.5\nstart_in square freq=700kHz duty=0.2\n",
       .ticks_per_second = 1e6});
  add({.name = "all_five_shapes",
       .scenario = "analog_0 constant 50mV\nanalog_1 sine amp=1.5V freq=1kHz phase=0.1ms\n"
                   "analog_2 square amp=150mV freq=1kHz\nanalog_3 chirp amp=100mV f0=50Hz f1=500Hz sweep=10ms\n"
                   "analog_4 noise rms=50mV seed=7\nanalog_5 noise rms=1V seed=0\n"
                   "start_in square freq=20kHz duty=0.5\n",
       .physical = {0, 1, 2, 3, 4, 5}});
  // The same input on two logical channels: each has its own noise, and both stay in step.
  add({.name = "shared_noise_input_and_constant_lines",
       .scenario = "analog_4 noise rms=50mV seed=3\nanalog_2 square amp=150mV freq=2kHz\n"
                   "di1 high\nstart_in high\ndin_other_bits 0x0104\n",
       .physical = {4, 2, 4}});
  // Rings on inputs whose own signals never change: they hold for no longer than a sample,
  // so no stretch of the stream may be copied as if it repeated.
  add({.name = "gate_rings_on_steady_inputs",
       .scenario = "analog_2 constant 50mV\ngate_ring_2 amp=1V freq=100kHz decay=8us\n"
                   "gate_ring_3 amp=500mV freq=100kHz decay=8us delay=4us\n"
                   "start_in square freq=20kHz duty=0.5 phase=10us\ndi1 high\n",
       .adc_divider = 2,
       .din_divider = 4});
  add({.name = "gate_ring_on_one_input_of_a_square_bench",
       .scenario = "analog_2 square amp=150mV freq=1kHz\nanalog_3 square amp=80mV freq=370Hz duty=0.3\n"
                   "gate_ring_3 amp=50mV freq=70kHz decay=20us delay=3us\n"
                   "start_in runs low 30us high 5us low 2us high 9us\n"});
  // A gate that never rises starts no ring, and the stream copies its periods again.
  add({.name = "gate_ring_without_rises",
       .scenario = "analog_2 constant 50mV\nanalog_3 constant -3V\ndi1 high\ndin_other_bits 0x0104\n"
                   "gate_ring_2 amp=1V freq=100kHz decay=8us\nstart_in high\n"});
  add({.name = "one_channel", .scenario = top_rate_lines, .physical = {3}});
  add({.name = "three_channels_dividers_and_gap",
       .scenario = top_rate_lines,
       .physical = {2, 3, 2},
       .adc_divider = 3,
       .frame_gap = 5,
       .din_divider = 4});
  add({.name = "sixteen_channels",
       .scenario = "analog_0 square amp=1V freq=5kHz\nanalog_1 square amp=1V freq=5kHz phase=7us\n"
                   "analog_7 sine amp=1V freq=1kHz\nanalog_31 square amp=0.1V freq=123Hz duty=0.9\n",
       .physical = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 31, 0},
       .frame_gap = 2});
  // Runs of words that repeat with the common period of the two clocks.
  add({.name = "din_slower_than_the_adc_with_gap",
       .scenario = top_rate_lines,
       .adc_divider = 2,
       .frame_gap = 1,
       .din_divider = 3});
  // Each DIN word runs far ahead of the next conversion.
  add({.name = "din_eight_times_slower", .scenario = top_rate_lines, .physical = {2}, .din_divider = 8});
  add({.name = "longest_period_copied", .scenario = steady_lines, .physical = {2}, .adc_divider = 33, .din_divider = 31});
  add({.name = "period_too_long_to_copy",
       .scenario = top_rate_lines,
       .physical = {2},
       .adc_divider = 34,
       .din_divider = 31});
  add({.name = "steady_forever_stops_at_a_tick",
       .scenario = steady_lines,
       .adc_divider = 2,
       .din_divider = 3,
       .stop_tick = 200001});
  add({.name = "steady_forever_stops_after_a_length", .scenario = steady_lines, .frame_gap = 1, .max_words = 300003});
  add({.name = "steady_at_the_end_of_time", .scenario = steady_lines, .first_tick = kNever - 100000});
  add({.name = "din_detuned_slow", .scenario = top_rate_lines, .din_rate_factor = 1.0000003});
  add({.name = "din_detuned_fast_two_words_a_tick",
       .scenario = top_rate_lines,
       .physical = {2},
       .adc_divider = 2,
       .din_divider = 1,
       .din_rate_factor = 2.5});
  add({.name = "din_detuned_to_a_third", .scenario = top_rate_lines, .din_divider = 2, .din_rate_factor = 0.7});
  add({.name = "late_start", .scenario = top_rate_lines, .first_tick = 123457});
  // Days into the stream, and past where doubles still hold every tick.
  add({.name = "very_late_start", .scenario = top_rate_lines, .first_tick = 1000000000007});
  add({.name = "ticks_beyond_double_precision",
       .scenario = "analog_2 square amp=1V freq=1kHz\nanalog_3 square amp=1V freq=370Hz duty=0.3 phase=-1ms\n"
                   "di1 runs low 7ms high 300us low 13ms high 200us\nstart_in square freq=20kHz duty=0.5\n",
       .first_tick = (uint64_t{1} << 53) + 12345});
  add({.name = "stops_at_a_tick", .scenario = top_rate_lines, .stop_tick = 100003});
  add({.name = "stops_after_a_length", .scenario = top_rate_lines, .max_words = 150001});
  add({.name = "clock_stopped_at_once", .scenario = top_rate_lines, .stop_tick = 0});
  add({.name = "never_starts", .scenario = top_rate_lines, .first_tick = kNever});
  add({.name = "adc_only", .scenario = top_rate_lines, .din_on = false});
  add({.name = "din_only", .scenario = top_rate_lines, .adc_on = false});
  add({.name = "slow_clock",
       .scenario = top_rate_lines,
       .ticks_per_second = 125000.0,
       .range_volts = 0.05});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Scenarios, StreamGeneratorIdentity, testing::ValuesIn(streamCases()),
                         [](const testing::TestParamInfo<StreamCase>& param_info) { return std::string(param_info.param.name); });

// Random squares, far more than the table holds, a third with their edges on ticks: each
// stretch steadyUntil reports keeps one value throughout, and the value changes right at its
// end (every high and low part here spans one and a half ticks, or two when on ticks, so
// each holds a sample).
TEST(SquareSteadyUntil, EndsExactlyAtEachEdgeOfRandomSquares) {
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int trial = 0; trial < 1000; ++trial) {
    const double ticks_per_second = std::pow(10.0, 3.0 + 4.0 * unit(random));
    double ticks_per_period = std::pow(10.0, 0.6 + 2.85 * unit(random));  // 4 to 2800
    const double shortest = std::min(0.5, 1.5 / ticks_per_period);
    sim::AnalogSignal square;
    square.shape = sim::AnalogSignal::Shape::square;
    square.amplitude = 1.0;
    square.duty = shortest + (1.0 - 2.0 * shortest) * unit(random);
    square.phase = 2.0 * unit(random) - 1.0;
    if (trial % 3 == 0) {
      // Every edge on a tick, up to rounding: whole ticks per period, per high part and of phase.
      ticks_per_period = std::round(ticks_per_period);
      square.duty = std::clamp(std::round(square.duty * ticks_per_period), 2.0, ticks_per_period - 2.0) / ticks_per_period;
      square.phase = std::round(square.phase * ticks_per_second) / ticks_per_second;
    }
    square.frequency = ticks_per_second / ticks_per_period * (trial % 4 == 0 ? -1.0 : 1.0);
    sim::SignalSource source;
    source.reset(square);
    const double seconds_per_tick = 1.0 / ticks_per_second;
    auto value = [&](uint64_t tick) { return source.valueAt(static_cast<double>(tick) * seconds_per_tick); };
    uint64_t tick = random() % 10000000000u;
    for (int edge = 0; edge < 6; ++edge) {
      const uint64_t until = source.steadyUntil(tick, seconds_per_tick);
      SCOPED_TRACE(testing::Message() << "trial " << trial << ", stretch from tick " << tick << " to " << until);
      ASSERT_GT(until, tick);
      ASSERT_LE(until - tick, 3000u);
      for (uint64_t t = tick + 1; t < until; ++t) ASSERT_EQ(value(t), value(tick)) << "tick " << t;
      ASSERT_NE(value(until), value(tick));
      tick = until;
    }
  }
}

// The rise a gate ring starts from: the latest at or before t, in the cycle of t or the one
// before it, and before t = 0 too, since a pattern repeats both ways.
TEST(GateRise, LatestRisingEdgeAtOrBefore) {
  struct Case {
    const char* pattern;
    double t;
    double rise;  // -infinity: none
  };
  constexpr double none = -std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {"start_in square period=50us duty=0.5 phase=10us", 9e-6, -40e-6},
      {"start_in square period=50us duty=0.5 phase=10us", 10e-6, 10e-6},
      {"start_in square period=50us duty=0.5 phase=10us", 34e-6, 10e-6},
      {"start_in square period=50us duty=0.5 phase=10us", 59.9e-6, 10e-6},
      {"start_in square period=50us duty=0.5 phase=10us", -1.0, -1.0 - 40e-6},
      // Two rises a cycle: at 0 (the cycle ends low) and at 3 ms.
      {"start_in runs high 1ms low 2ms high 3ms low 4ms", 2.5e-3, 0.0},
      {"start_in runs high 1ms low 2ms high 3ms low 4ms", 9.99e-3, 3e-3},
      {"start_in runs high 1ms low 2ms high 3ms low 4ms", 10.5e-3, 10e-3},
      // Rises at 9 ms and every 8 ms: the one before 8 ms lies in the cycle before.
      {"start_in runs low 7ms high 1ms phase=2ms", 8e-3, 1e-3},
      {"start_in runs high 1ms high 2ms", 5e-3, none},
      {"start_in high", 5e-3, none},
      {"start_in low", 5e-3, none},
  };
  for (const Case& c : cases) {
    const sim::Scenario scenario = sim::parseScenario(c.pattern, "rise");
    const double rise = scenario.start_in.lastRisingEdgeAtOrBefore(c.t);
    if (c.rise == none)
      EXPECT_EQ(rise, none) << c.pattern << " at " << c.t;
    else
      EXPECT_NEAR(rise, c.rise, 1e-12) << c.pattern << " at " << c.t;
  }
}

// A ring makes every sample differ; one that never starts leaves a steady input steady, so
// that its stream is copied period by period again.
TEST(GateRise, RingsHoldForOneSampleOnlyWhenTheGateRises) {
  struct Case {
    const char* scenario;
    bool steady;
  };
  const Case cases[] = {
      {"analog_2 constant 1V\ngate_ring_2 amp=1V freq=1kHz decay=1ms\nstart_in square freq=1kHz\n", false},
      {"analog_2 square amp=1V freq=10Hz\ngate_ring_2 amp=1V freq=1kHz decay=1ms\nstart_in square freq=1kHz\n",
       false},
      {"analog_2 constant 1V\ngate_ring_2 amp=1V freq=1kHz decay=1ms\nstart_in high\n", true},
      {"analog_2 constant 1V\ngate_ring_2 amp=1V freq=1kHz decay=1ms\nstart_in runs high 1ms high 2ms\n", true},
      {"analog_2 constant 1V\ngate_ring_2 freq=1kHz decay=1ms\nstart_in square freq=1kHz\n", true},
      {"analog_2 constant 1V\ngate_ring_3 amp=1V freq=1kHz decay=1ms\nstart_in square freq=1kHz\n", true},
  };
  for (const Case& c : cases) {
    const sim::Scenario scenario = sim::parseScenario(c.scenario, "steady");
    sim::SignalSource source;
    source.reset(scenario.analog[2], &scenario.gate_ring[2], &scenario.start_in);
    const uint64_t until = source.steadyUntil(1000, 1e-6);
    if (c.steady)
      EXPECT_GT(until, 100000u) << c.scenario;
    else
      EXPECT_EQ(until, 1001u) << c.scenario;
  }
}

}  // namespace
