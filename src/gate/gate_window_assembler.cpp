#include "gate/gate_window_assembler.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "record/din_lines.h"

namespace {

// A million frames of two doubles and a million levels bound what waits when the streams drift.
constexpr std::size_t backlog_limit = 1000000;

}  // namespace

GateWindowAssembler::GateWindowAssembler(std::uint32_t target, std::uint64_t start_tick, BuildVariant variant,
                                         TickSource tick)
    : target_(target),
      full_(variant == BuildVariant::full),
      tick_(std::move(tick)),
      last_din_activity_(full_ ? start_tick : 0),
      last_gate_edge_(full_ ? start_tick : 0),
      last_progress_(start_tick) {
  windows_.reserve(target);
}

// The buffers only grow, to twice what they held, so a run of windows of one length soon
// appends without allocating.
inline std::size_t GateWindowAssembler::extendWindow(std::size_t count) {
  const std::size_t at = current_length_;
  current_length_ += count;
  if (current_.ch1.size() < current_length_) {
    const std::size_t size = std::max(current_length_, 2 * current_.ch1.size());
    current_.ch1.resize(size);
    current_.ch2.resize(size);
  }
  return at;
}

inline void GateWindowAssembler::gateStep(const Frame& frame, bool level, std::uint64_t now) {
  if (!initialized_) {
    initialized_ = true;
    previous_level_ = level;
    seen_low_ = !level;
    if (full_) last_gate_edge_ = now;
  } else if (!seen_low_ && !level) {
    seen_low_ = true;
  }

  if (level != previous_level_ && full_) {
    ++gate_edges_;
    last_gate_edge_ = now;
  }

  // A window opens only on an observed rise, so a gate already high at the start is skipped.
  if (!in_window_ && seen_low_ && !previous_level_ && level) {
    in_window_ = true;
    current_length_ = 0;
  }
  if (in_window_ && !level) {
    storeWindow();
    in_window_ = false;
  }
  if (in_window_ && level) {
    const std::size_t at = extendWindow(1);
    current_.ch1[at] = frame.ch1;
    current_.ch2[at] = frame.ch2;
  }
  previous_level_ = level;
}

// Frames at the level last seen change nothing but the open window: outside a window none of
// them can open or close one, and inside one (the level being high) each is appended.
inline std::size_t GateWindowAssembler::takeSteadyFrames(const double* adc_values, const std::uint32_t* din_words,
                                                         std::size_t limit) {
  const std::uint32_t held = previous_level_ ? kStartInMask : 0;
  // Eight words at a time while none of them differs, then word by word up to the one that does.
  std::size_t steady = 0;
  for (; steady + 8 <= limit; steady += 8) {
    std::uint32_t differs = 0;
    for (std::size_t k = 0; k < 8; ++k) differs |= din_words[steady + k] ^ held;
    if ((differs & kStartInMask) != 0) break;
  }
  while (steady < limit && (din_words[steady] & kStartInMask) == held) ++steady;
  if (in_window_) {
    const std::size_t at = extendWindow(steady);
    double* ch1 = current_.ch1.data() + at;
    double* ch2 = current_.ch2.data() + at;
    for (std::size_t k = 0; k < steady; ++k) {
      ch1[k] = adc_values[2 * k];
      ch2[k] = adc_values[2 * k + 1];
    }
  }
  return steady;
}

void GateWindowAssembler::addBlock(std::span<const double> adc_values, std::span<const std::uint32_t> din_words,
                                   std::uint64_t now) {
  // The frames this block completes, a value left waiting from the last block first.
  std::size_t new_frames = (static_cast<std::size_t>(slot_) + adc_values.size()) / 2;
  if (full_) processed_frames_ += new_frames;
  if (full_ && !din_words.empty()) {
    din_samples_ += din_words.size();
    last_din_activity_ = now;
  }
  // The queues as they stand once the whole block is in them, which is what the limit is about.
  if (full_ && (frames_.size() + new_frames > backlog_limit || levels_.size() + din_words.size() > backlog_limit))
    throw std::runtime_error(
        "Internal backlog grew too large while waiting for gate windows. ADC frames and DIN samples are not lining "
        "up as expected.");

  // Frames and levels are taken in arrival order, older queued ones first; only one kind can
  // be queued, since pairing stops only when a queue runs dry (or the target is reached). The
  // block pairs with itself without passing through the queues.
  std::size_t next_adc = 0;
  auto takeFrame = [&] {
    Frame frame;
    if (slot_ == 1) {
      frame = Frame{pending_ch1_, adc_values[next_adc]};
      slot_ = 0;
      next_adc += 1;
    } else {
      frame = Frame{adc_values[next_adc], adc_values[next_adc + 1]};
      next_adc += 2;
    }
    --new_frames;
    return frame;
  };
  std::size_t next_din = 0;
  auto takeLevel = [&] { return (din_words[next_din++] & kStartInMask) != 0; };

  while (!frames_.empty() && next_din < din_words.size() && !isComplete()) {
    gateStep(frames_.front(), takeLevel(), now);
    frames_.pop();
  }
  while (!levels_.empty() && new_frames > 0 && !isComplete()) {
    gateStep(takeFrame(), levels_.front(), now);
    levels_.pop();
  }
  if (frames_.empty() && levels_.empty()) {
    while (new_frames > 0 && next_din < din_words.size() && !isComplete()) {
      if (initialized_ && slot_ == 0) {
        const std::size_t steady = takeSteadyFrames(adc_values.data() + next_adc, din_words.data() + next_din,
                                                    std::min(new_frames, din_words.size() - next_din));
        next_adc += 2 * steady;
        next_din += steady;
        new_frames -= steady;
        if (new_frames == 0 || next_din == din_words.size()) break;
      }
      // The frame whose level differs goes through every rule.
      gateStep(takeFrame(), takeLevel(), now);
    }
  }

  while (new_frames > 0) frames_.push(takeFrame());
  if (next_adc < adc_values.size()) {
    pending_ch1_ = adc_values[next_adc];
    slot_ = 1;
  }
  while (next_din < din_words.size()) levels_.push(takeLevel());
  frames_.compact();
  levels_.compact();
}

void GateWindowAssembler::storeWindow() {
  const auto length = static_cast<std::ptrdiff_t>(current_length_);
  windows_.push_back(GateWindow{std::vector<double>(current_.ch1.begin(), current_.ch1.begin() + length),
                                std::vector<double>(current_.ch2.begin(), current_.ch2.begin() + length)});
  last_progress_ = tick_();
}
