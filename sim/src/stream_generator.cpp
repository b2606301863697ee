#include "stream_generator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

namespace sim {

namespace {

// The code std::round gives, halves away from zero, without its library call: the clamped
// value lies within the full-scale code, far inside 64 bits, and x minus its truncation is exact.
int32_t nearestCode(double x) {
  const auto whole = static_cast<int64_t>(x);
  const double rest = x - static_cast<double>(whole);
  return static_cast<int32_t>(whole + (rest >= 0.5 ? 1 : 0) - (rest <= -0.5 ? 1 : 0));
}

}  // namespace

namespace {

// A detuned DIN period is a fraction of a tick; products with word counts need 128 bits.
__extension__ typedef unsigned __int128 Wide;
constexpr int kDinFractionBits = 32;

uint64_t saturated(Wide value) { return value >= kNever ? kNever : static_cast<uint64_t>(value); }

// A longer period costs more words merged one by one before the copies start.
constexpr uint64_t kMaxPeriodWords = 64;

}  // namespace

void StreamGenerator::start(const StreamLayout& layout, const Scenario& scenario) {
  layout_ = layout;
  scenario_ = &scenario;
  seconds_per_tick_ = layout.ticks_per_second > 0.0 ? 1.0 / layout.ticks_per_second : 0.0;
  const double period = std::ldexp(layout.din_divider / layout.din_rate_factor, kDinFractionBits);
  din_period_ = static_cast<uint64_t>(std::clamp(std::round(period), 1.0, 0x1p63));
  din_step_ = (din_period_ & ((uint64_t{1} << kDinFractionBits) - 1)) == 0 ? din_period_ >> kDinFractionBits : 0;
  adc_until_.fill(0);
  for (std::size_t c = 0; c < kMaxLogicalChannels; ++c) {
    const std::size_t input = layout.physical[c] % kPhysicalInputs;
    sources_[c].reset(scenario.analog[input], &scenario.gate_ring[input], &scenario.start_in);
    volts_to_code_[c] = layout.range_volts[c] > 0.0 ? raw_word::kFullScaleCode / layout.range_volts[c] : 0.0;
  }
  findPeriod();
  seek(0, 0);
}

// After a whole number of frames and of DIN steps both clocks stand as they stood, one
// period on, at the same channel, so the merge takes the same turns again.
void StreamGenerator::findPeriod() {
  period_ticks_ = 0;
  period_words_ = period_adc_words_ = 0;
  replan_ticks_ = kNever;
  const uint64_t frame_ticks = layout_.frameTicks();
  if ((!layout_.adc_on && !layout_.din_on) || (layout_.din_on && din_step_ == 0) || frame_ticks == 0) return;
  const uint64_t adc_ticks = layout_.adc_on ? frame_ticks : 1, din_ticks = layout_.din_on ? din_step_ : 1;
  const uint64_t common = std::gcd(adc_ticks, din_ticks);
  const uint64_t frames = layout_.adc_on ? din_ticks / common : 0;
  const uint64_t din_words = layout_.din_on ? adc_ticks / common : 0;
  if (frames > kMaxPeriodWords || din_words > kMaxPeriodWords ||
      frames * layout_.channels + din_words > kMaxPeriodWords)
    return;
  period_ticks_ = adc_ticks / common * din_ticks;
  period_adc_words_ = static_cast<uint32_t>(frames * layout_.channels);
  period_words_ = static_cast<uint32_t>(period_adc_words_ + din_words);
  replan_ticks_ = 2 * period_ticks_;
}

// Whole periods from these clock positions whose every word comes before `end_tick`, from
// words that hold, and (DIN) from ticks the clock reaches by plain addition.
uint64_t StreamGenerator::steadyPeriods(uint64_t adc_tick, uint64_t din_tick, uint64_t end_tick) const {
  uint64_t from = 0, limit = end_tick;
  if (layout_.adc_on) {
    from = adc_tick;
    for (uint32_t c = 0; c < layout_.channels; ++c) limit = std::min(limit, adc_until_[c]);
  }
  if (layout_.din_on) {
    from = std::max(from, din_tick);
    limit = std::min({limit, din_until_, kNever - din_step_});
  }
  return limit > from ? (limit - from) / period_ticks_ : 0;
}

uint64_t StreamGenerator::adcCount(uint64_t tick) const {
  if (!layout_.adc_on || tick < layout_.first_tick) return 0;
  const uint64_t elapsed = tick - layout_.first_tick;
  const uint64_t frame_ticks = layout_.frameTicks();
  const uint64_t in_frame = std::min<uint64_t>(layout_.channels, (elapsed % frame_ticks) / layout_.adc_divider + 1);
  return elapsed / frame_ticks * layout_.channels + in_frame;
}

// Word n comes at the first tick at or after n periods, so a DIN clock faster than the
// conversion clock puts two words on one tick now and then.
uint64_t StreamGenerator::dinCount(uint64_t tick) const {
  if (!layout_.din_on || tick < layout_.first_tick) return 0;
  const uint64_t before = saturated((Wide{tick - layout_.first_tick} << kDinFractionBits) / din_period_);
  return before == kNever ? kNever : before + 1;
}

uint64_t StreamGenerator::dinTick(uint64_t din_index) const {
  const Wide ticks = (Wide{din_index} * din_period_ + ((Wide{1} << kDinFractionBits) - 1)) >> kDinFractionBits;
  return saturated(layout_.first_tick + ticks);
}

uint64_t StreamGenerator::wordsUpTo(uint64_t tick) const {
  if (layout_.first_tick == kNever || layout_.stop_tick == 0) return 0;
  const uint64_t last = std::min(tick, layout_.stop_tick - 1);
  const uint64_t adc = adcCount(last), din = dinCount(last);
  return std::min(adc > kNever - din ? kNever : adc + din, layout_.max_words);
}

void StreamGenerator::seek(uint64_t adc_index, uint64_t din_index) {
  adc_index_ = adc_index;
  din_index_ = din_index;
  if (layout_.first_tick == kNever || layout_.ticks_per_second <= 0.0) {
    next_adc_tick_ = next_din_tick_ = kNever;
    return;
  }
  next_channel_ = static_cast<uint32_t>(adc_index % layout_.channels);
  next_adc_tick_ = layout_.adc_on ? layout_.first_tick + adc_index / layout_.channels * layout_.frameTicks() +
                                        uint64_t{next_channel_} * layout_.adc_divider
                                  : kNever;
  next_din_tick_ = layout_.din_on ? dinTick(din_index) : kNever;
  const uint64_t cursor_tick = next_din_tick_ == kNever ? 0 : next_din_tick_;
  di1_.reset(scenario_->di1, layout_.ticks_per_second, cursor_tick);
  di_syn2_.reset(scenario_->di_syn2, layout_.ticks_per_second, cursor_tick);
  start_in_.reset(scenario_->start_in, layout_.ticks_per_second, cursor_tick);
  din_until_ = 0;  // the cursors start afresh
}

void StreamGenerator::skipTo(uint64_t tick) {
  if (layout_.first_tick == kNever) return;
  const uint64_t last = std::min(tick, layout_.stop_tick == 0 ? 0 : layout_.stop_tick - 1);
  seek(std::max(adc_index_, adcCount(last)), std::max(din_index_, dinCount(last)));
}

bool StreamGenerator::exhausted() const {
  if (position() >= layout_.max_words) return true;
  const uint64_t next = std::min(next_adc_tick_, next_din_tick_);
  return next == kNever || next >= layout_.stop_tick;
}

double StreamGenerator::wordsPerSecond() const {
  if (layout_.first_tick == kNever) return 0.0;
  double rate = 0.0;
  if (layout_.adc_on)
    rate += layout_.ticks_per_second * layout_.channels / static_cast<double>(layout_.frameTicks());
  if (layout_.din_on) rate += layout_.ticks_per_second * layout_.din_rate_factor / layout_.din_divider;
  return rate;
}

void StreamGenerator::evaluateAdc(uint32_t c, uint64_t tick) {
  const double volts = sources_[c].valueAt(static_cast<double>(tick) * seconds_per_tick_);
  const double limit = layout_.range_volts[c];
  const int32_t code = nearestCode(std::clamp(volts, -limit, limit) * volts_to_code_[c]);
  adc_word_[c] = raw_word::adcWord(c, code);
  adc_until_[c] = sources_[c].steadyUntil(tick, seconds_per_tick_);
}

// The cursors are asked at every DIN tick where one of them has an edge to pass, so they
// move exactly as if they were asked at every DIN tick.
void StreamGenerator::evaluateDin(uint64_t tick) {
  uint32_t word = raw_word::kDinFlag | scenario_->din_other_bits;
  if (di1_.levelAt(tick)) word |= kDi1Bit;
  if (di_syn2_.levelAt(tick)) word |= kDiSyn2Mask;
  if (start_in_.levelAt(tick)) word |= kStartInMask;
  din_word_ = word;
  din_until_ = std::min({di1_.steadyUntil(), di_syn2_.steadyUntil(), start_in_.steadyUntil()});
}

uint32_t StreamGenerator::fill(uint32_t* out, uint32_t capacity, uint64_t limit_tick) {
  const uint64_t end_tick = std::min(limit_tick == kNever ? kNever : limit_tick + 1, layout_.stop_tick);
  const uint64_t room = layout_.max_words - std::min(layout_.max_words, position());
  uint32_t* const last = out + std::min<uint64_t>(capacity, room);
  FillCursor at{next_adc_tick_, next_din_tick_, next_channel_, out, out, 0};
  bool ended = false;
  while (at.word != last && !ended) {
    // Where at least two whole periods lie ahead in a steady stretch, the words are merged up
    // to the end of the first and the others copied from it; otherwise word by word up to
    // the next evaluation that finds a long stretch.
    uint64_t periods = 0;
    if (period_words_ != 0)
      periods = std::min<uint64_t>(steadyPeriods(at.adc_tick, at.din_tick, end_tick),
                                   static_cast<uint64_t>(last - at.word) / period_words_);
    ended = mergeWords(at, periods >= 2 ? at.word + period_words_ : last, end_tick);
    if (periods >= 2) copyPeriods(at, periods - 1);
  }
  const auto n = static_cast<uint32_t>(at.word - out);
  next_adc_tick_ = at.adc_tick;
  next_din_tick_ = at.din_tick;
  next_channel_ = at.channel;
  adc_index_ += at.adc_words;
  din_index_ += n - at.adc_words;
  return n;
}

// Word by word in tick order up to `stop`; an evaluation that finds a stretch long enough to
// copy periods in stops the merge after its word, so that the fill plans again. Returns
// whether the stream reached `end_tick`. Inline, as the copy below: each has one caller.
inline bool StreamGenerator::mergeWords(FillCursor& at, uint32_t* stop, uint64_t end_tick) {
  // The loop's state in locals, which the stores through `at.word` cannot alias.
  const uint32_t channels = layout_.channels, adc_divider = layout_.adc_divider;
  // From a frame's last conversion to the next frame's first.
  const uint64_t frame_step = layout_.frameTicks() - uint64_t{channels - 1} * adc_divider;
  // Below this tick an undetuned DIN clock steps by a plain addition that cannot saturate.
  const uint64_t din_step = din_step_, din_add_below = din_step_ != 0 ? kNever - din_step_ : 0;
  const uint64_t replan_ticks = replan_ticks_;
  uint64_t adc_tick = at.adc_tick, din_tick = at.din_tick;
  uint32_t channel = at.channel;
  uint32_t* word = at.word;
  const uint32_t* const begin = at.begin;
  uint32_t adc_words = at.adc_words;
  bool ended = false;
  while (word != stop) {
    if (adc_tick <= din_tick) {
      if (adc_tick >= end_tick) {
        ended = true;
        break;
      }
      if (adc_tick >= adc_until_[channel]) {
        evaluateAdc(channel, adc_tick);
        if (adc_until_[channel] - adc_tick >= replan_ticks) stop = word + 1;
      }
      *word++ = adc_word_[channel];
      ++adc_words;
      if (++channel == channels) {
        channel = 0;
        adc_tick += frame_step;
      } else {
        adc_tick += adc_divider;
      }
    } else {
      if (din_tick >= end_tick) {
        ended = true;
        break;
      }
      if (din_tick >= din_until_) {
        evaluateDin(din_tick);
        if (din_until_ - din_tick >= replan_ticks) stop = word + 1;
      }
      *word++ = din_word_;
      din_tick = din_tick < din_add_below ? din_tick + din_step
                                          : dinTick(din_index_ + static_cast<uint64_t>(word - begin) - adc_words);
    }
  }
  at.adc_tick = adc_tick;
  at.din_tick = din_tick;
  at.channel = channel;
  at.word = word;
  at.adc_words = adc_words;
  return ended;
}

// `copies` more of the period just merged, in runs that double, as the merge would have made them.
inline void StreamGenerator::copyPeriods(FillCursor& at, uint64_t copies) const {
  uint32_t* word = at.word;
  const uint32_t* const from = word - period_words_;
  for (uint64_t todo = copies * period_words_; todo != 0;) {
    const uint64_t run = std::min<uint64_t>(todo, static_cast<uint64_t>(word - from));
    std::memcpy(word, from, run * sizeof *word);
    word += run;
    todo -= run;
  }
  at.word = word;
  const uint64_t ticks = copies * period_ticks_;
  if (layout_.adc_on) at.adc_tick += ticks;
  if (layout_.din_on) at.din_tick += ticks;
  at.adc_words += static_cast<uint32_t>(copies * period_adc_words_);
}

}  // namespace sim
