#include "gate/gate_window_assembler.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "shared/din_lines.h"

namespace {

// A million frames of two doubles and a million levels bound what waits when the streams drift.
constexpr std::size_t kMaxBacklog = 1000000;

// Room for windows far longer than the gate's nominal ones, and for a second of a fast clock
// when they are short; 16 MB of samples at the floor.
constexpr double kWindowFramesPerExpected = 64;
constexpr std::size_t kMinWindowFrames = 1000000;
// A bound this high never ends a run; it keeps the count a whole number for a gate_hz near 0.
constexpr double kMostWindowFrames = 1e18;

// Cold and out of line, so that the appends it guards stay as small as they were.
[[noreturn, gnu::cold, gnu::noinline]] void throwStayedHigh(std::size_t bound, double expected_frames) {
  std::ostringstream message;
  message << "START_IN stayed high for more than " << bound << " frames (expected " << expected_frames
          << " per window)";
  throw std::runtime_error(message.str());
}

}  // namespace

std::size_t GateWindowAssembler::maxWindowFrames(double expected_frames) {
  const double frames = std::min(kWindowFramesPerExpected * expected_frames, kMostWindowFrames);
  return std::max(kMinWindowFrames, frames > 0 ? static_cast<std::size_t>(frames) : 0);
}

GateWindowAssembler::GateWindowAssembler(std::uint32_t target, std::uint64_t start_tick, BuildVariant variant,
                                         TickSource tick, WindowSink sink, double expected_frames)
    : target_(target),
      full_(variant == BuildVariant::full),
      expected_frames_(expected_frames),
      max_window_frames_(maxWindowFrames(expected_frames)),
      tick_(std::move(tick)),
      sink_(std::move(sink)),
      last_din_activity_(full_ ? start_tick : 0),
      last_gate_edge_(full_ ? start_tick : 0),
      last_progress_(start_tick) {}

// The buffers only grow, to twice what they held, so a run of windows of one length soon
// appends without allocating; the bound is looked at only when they would grow, so the
// appends that fit cost nothing more.
inline std::size_t GateWindowAssembler::extendWindow(std::size_t count) {
  const std::size_t at = current_length_;
  const std::size_t length = at + count;
  if (current_.ch1.size() < length) {
    if (length > max_window_frames_) throwStayedHigh(max_window_frames_, expected_frames_);
    const std::size_t size = std::min(std::max(length, 2 * current_.ch1.size()), max_window_frames_);
    current_.ch1.resize(size);
    current_.ch2.resize(size);
  }
  current_length_ = length;
  return at;
}

inline void GateWindowAssembler::gateStep(double ch1, double ch2, bool level, std::uint64_t now,
                                          std::uint64_t frame) {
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
    window_start_frame_ = frame;
  }
  if (in_window_ && !level) {
    storeWindow();
    in_window_ = false;
  }
  if (in_window_ && level) {
    const std::size_t at = extendWindow(1);
    current_.ch1[at] = ch1;
    current_.ch2[at] = ch2;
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

// A lone frame goes straight through the gate step: the steady scan would gain nothing on it,
// and values fed one at a time then take the general step alone, the reference the steady
// runs must match.
inline std::size_t GateWindowAssembler::takeFrames(const double* adc_values, const std::uint32_t* din_words,
                                                   std::size_t count, std::uint64_t now) {
  std::size_t taken = 0;
  while (taken < count && !isComplete()) {
    if (initialized_ && count - taken > 1) {
      taken += takeSteadyFrames(adc_values + 2 * taken, din_words + taken, count - taken);
      if (taken == count) break;
    }
    // The frame whose level differs goes through every rule.
    gateStep(adc_values[2 * taken], adc_values[2 * taken + 1], (din_words[taken] & kStartInMask) != 0, now,
             frames_taken_ + taken);
    ++taken;
  }
  frames_taken_ += taken;
  return taken;
}

void GateWindowAssembler::addBlock(std::span<const double> adc_values, std::span<const std::uint32_t> din_words,
                                   std::uint64_t now) {
  if (full_) processed_frames_ += queue_.groupsCompletedBy(adc_values.size());
  if (full_ && !din_words.empty()) {
    din_samples_ += din_words.size();
    last_din_activity_ = now;
  }
  // The queues as they stand once the whole block is in them, which is what the limit is about.
  if (full_ && queue_.wouldExceed(kMaxBacklog, adc_values.size(), din_words.size()))
    throw std::runtime_error(
        "Internal backlog grew too large while waiting for gate windows. ADC frames and DIN samples are not lining "
        "up as expected.");
  queue_.pair(adc_values, din_words, [this, now](const double* values, const std::uint32_t* words, std::size_t frames) {
    return takeFrames(values, words, frames, now);
  });
}

void GateWindowAssembler::storeWindow() {
  if (window_count_ == 0) first_window_length_ = current_length_;
  if (sink_) sink_(std::span(current_.ch1).first(current_length_), std::span(current_.ch2).first(current_length_));
  ++window_count_;
  last_progress_ = tick_();
}
