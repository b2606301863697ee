#pragma once

#include <array>
#include <cstdint>
#include <limits>

#include "analog_signal.h"
#include "digital_pattern.h"
#include "scenario.h"
#include "shared/din_lines.h"

namespace sim {

constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();
constexpr std::size_t kMaxLogicalChannels = 16;

// The raw word encoding of the simulated module:
//   ADC word: bit 31 clear, bits 24..27 logical channel, bits 0..23 signed code
//             (kFullScaleCode stands for the full range of the channel)
//   DIN word: bits 31 set, 30 clear, bits 0..17 the synchronous digital lines (din_lines.h)
//   overflow: 0xC0000000, placed where the module lost data
namespace raw_word {
constexpr uint32_t kDinFlag = 0x80000000u;
constexpr uint32_t kOverflow = 0xC0000000u;
constexpr uint32_t kKindMask = 0xC0000000u;
constexpr double kFullScaleCode = 6000000.0;
constexpr uint32_t kAdcCodeBits = 0xFFFFFFu;
constexpr int kAdcChannelShift = 24;
constexpr uint32_t kAdcReserved = 0x70000000u;  // bits 28..30, clear in an ADC word

constexpr uint32_t adcWord(uint32_t channel, int32_t code) {
  return channel << kAdcChannelShift | (static_cast<uint32_t>(code) & kAdcCodeBits);
}
constexpr uint32_t adcChannel(uint32_t word) { return (word >> kAdcChannelShift) & 0xFu; }
constexpr int32_t adcCode(uint32_t word) { return static_cast<int32_t>((word & kAdcCodeBits) << 8) >> 8; }

// The kind a word claims by its top bits, and whether it keeps the rest of that kind's layout
// (a DIN word's bit 30 sets the overflow word and the unknown words apart).
constexpr bool isAdc(uint32_t word) { return (word & kDinFlag) == 0; }
constexpr bool isDin(uint32_t word) { return (word & kKindMask) == kDinFlag; }
constexpr bool isValidAdc(uint32_t word) { return (word & (kDinFlag | kAdcReserved)) == 0; }
constexpr bool isValidDin(uint32_t word) { return (word & ~kDinLinesMask) == kDinFlag; }
}  // namespace raw_word

// What the stream looks like on the tick grid of its conversion clock.
struct StreamLayout {
  double ticks_per_second = 0.0;
  uint32_t channels = 1;
  uint32_t adc_divider = 1;  // ticks per conversion
  uint32_t frame_gap = 0;    // idle conversions after each frame
  uint32_t din_divider = 1;  // ticks per DIN word
  double din_rate_factor = 1.0;  // a detuned DIN clock: words come this much faster than the divider says
  bool adc_on = false;
  bool din_on = false;
  uint64_t first_tick = kNever;  // the start condition's tick
  uint64_t stop_tick = kNever;   // the clock stops here (exclusive)
  uint64_t max_words = kNever;   // the clock stops after this many words
  std::array<uint32_t, kMaxLogicalChannels> physical{};
  std::array<double, kMaxLogicalChannels> range_volts{};

  // From one frame's first conversion to the next frame's.
  uint64_t frameTicks() const { return uint64_t{channels + frame_gap} * adc_divider; }
};

// Produces the interleaved raw stream in tick order (ADC before DIN at equal ticks).
// Positions are kept as counters, so skipping ahead after an overflow costs nothing.
// Each channel's word and the DIN word are kept with the tick up to which they hold, so
// square waves and slow lines cost an evaluation per edge, not per word. While none of them
// changes and the DIN clock is not detuned, the stream repeats itself with the common period
// of the two clocks, and a fill copies whole periods instead of merging word by word.
class StreamGenerator {
 public:
  void start(const StreamLayout& layout, const Scenario& scenario);

  // Words whose tick is at most `tick`, as far as the clock runs.
  uint64_t wordsUpTo(uint64_t tick) const;
  uint64_t position() const { return adc_index_ + din_index_; }
  // Fills at most `capacity` words with ticks up to `limit_tick`; returns the count.
  uint32_t fill(uint32_t* out, uint32_t capacity, uint64_t limit_tick);
  // Drops every word up to `tick` (data lost in an overflow).
  void skipTo(uint64_t tick);
  // No word will ever come again.
  bool exhausted() const;
  double wordsPerSecond() const;
  const StreamLayout& layout() const { return layout_; }

 private:
  uint64_t adcCount(uint64_t tick) const;
  uint64_t dinCount(uint64_t tick) const;
  uint64_t dinTick(uint64_t din_index) const;
  void seek(uint64_t adc_index, uint64_t din_index);
  void evaluateAdc(uint32_t channel, uint64_t tick);
  void evaluateDin(uint64_t tick);
  void findPeriod();
  uint64_t steadyPeriods(uint64_t adc_tick, uint64_t din_tick, uint64_t end_tick) const;

  // Where a fill stands: the next tick of each clock, the next channel, the next word to
  // write, and how many of the words written since `begin` are ADC words (the rest are DIN).
  struct FillCursor {
    uint64_t adc_tick;
    uint64_t din_tick;
    uint32_t channel;
    uint32_t* word;
    uint32_t* begin;
    uint32_t adc_words;
  };
  bool mergeWords(FillCursor& at, uint32_t* stop, uint64_t end_tick);
  void copyPeriods(FillCursor& at, uint64_t copies) const;

  StreamLayout layout_;
  const Scenario* scenario_ = nullptr;
  uint64_t adc_index_ = 0;
  uint64_t din_index_ = 0;
  uint64_t next_adc_tick_ = kNever;
  uint64_t next_din_tick_ = kNever;
  uint64_t din_period_ = 0;  // ticks per DIN word, fixed point with 32 fraction bits
  uint64_t din_step_ = 0;    // the same in whole ticks when it has no fraction, else 0
  uint32_t next_channel_ = 0;
  double seconds_per_tick_ = 0.0;
  std::array<SignalSource, kMaxLogicalChannels> sources_{};
  std::array<double, kMaxLogicalChannels> volts_to_code_{};
  PatternCursor di1_, di_syn2_, start_in_;
  // Channel c's word, which it gives at every tick before adc_until_[c]; the same for DIN.
  std::array<uint32_t, kMaxLogicalChannels> adc_word_{};
  std::array<uint64_t, kMaxLogicalChannels> adc_until_{};
  uint32_t din_word_ = 0;
  uint64_t din_until_ = 0;
  // The stream's period in ticks and the words (and of them ADC words) that one period
  // holds; no words when the stream never repeats within a short run of words.
  uint64_t period_ticks_ = 0;
  uint32_t period_words_ = 0;
  uint32_t period_adc_words_ = 0;
  uint64_t replan_ticks_ = kNever;  // a stretch this long may hold copies of periods
};

}  // namespace sim
