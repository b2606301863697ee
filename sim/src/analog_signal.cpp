#include "analog_signal.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace sim {

namespace {

// The first tick after `from` at which `holds` fails, for a `holds` that is true from `from`
// up to some tick and false from there on. `guess` only says where to start looking: the
// answer is always confirmed by `holds` itself, by galloping away from the guess and halving.
template <typename Holds>
uint64_t firstFailure(uint64_t from, uint64_t guess, Holds holds) {
  constexpr uint64_t kHorizon = uint64_t{1} << 62;  // far beyond any stream; keeps the sums below in range
  if (from >= kHorizon) return from + 1;
  guess = std::clamp(guess, from + 1, kHorizon);
  uint64_t lo = from, hi = guess;  // holds at lo; fails at hi once the gallop has found such a tick
  if (holds(guess)) {
    lo = guess;
    for (uint64_t step = 1;; step *= 2) {
      if (lo == kHorizon) return kHorizon;  // still holding: a bound that is merely early
      hi = std::min(lo + step, kHorizon);
      if (!holds(hi)) break;
      lo = hi;
    }
  } else {
    for (uint64_t step = 1; hi - lo > 1; step *= 2) {
      const uint64_t probe = hi - std::min(step, hi - lo - 1);
      if (holds(probe)) {
        lo = probe;
        break;
      }
      hi = probe;
    }
  }
  while (hi - lo > 1) {
    const uint64_t middle = lo + (hi - lo) / 2;
    (holds(middle) ? lo : hi) = middle;
  }
  return hi;
}

}  // namespace

void SignalSource::reset(const AnalogSignal& signal, const GateRing* ring, const DigitalPattern* gate) {
  signal_ = &signal;
  const bool rings = ring != nullptr && ring->amplitude != 0.0 && gate != nullptr &&
                     std::isfinite(gate->lastRisingEdgeAtOrBefore(0.0));
  ring_ = rings ? ring : nullptr;
  gate_ = gate;
  state_ = signal.seed == 0 ? 0x9E3779B97F4A7C15ull : signal.seed;
}

double SignalSource::uniform() {
  // xorshift64: cheap and reproducible across platforms.
  state_ ^= state_ << 13;
  state_ ^= state_ >> 7;
  state_ ^= state_ << 17;
  return static_cast<double>(state_ >> 11) * (1.0 / 9007199254740992.0);
}

double SignalSource::ringAt(double t) const {
  const double start = gate_->lastRisingEdgeAtOrBefore(t - ring_->delay) + ring_->delay;
  if (!std::isfinite(start)) return 0.0;
  const double u = t - start;
  return ring_->amplitude * std::exp(-u / ring_->decay) * std::sin(2.0 * std::numbers::pi * ring_->frequency * u);
}

// Inlined in valueAt, which samples every signal that changes all the time.
inline double SignalSource::signalAt(double t) {
  const AnalogSignal& s = *signal_;
  const double u = t - s.phase;
  switch (s.shape) {
    case AnalogSignal::Shape::constant:
      return s.offset;
    case AnalogSignal::Shape::sine:
      return s.offset + s.amplitude * std::sin(2.0 * std::numbers::pi * s.frequency * u);
    case AnalogSignal::Shape::square: {
      const double cycles = s.frequency * u;
      return s.offset + ((cycles - std::floor(cycles)) < s.duty ? s.amplitude : -s.amplitude);
    }
    case AnalogSignal::Shape::chirp: {
      const double tau = u - std::floor(u / s.sweep) * s.sweep;
      const double cycles = s.frequency * tau + (s.end_frequency - s.frequency) * tau * tau / (2.0 * s.sweep);
      return s.offset + s.amplitude * std::sin(2.0 * std::numbers::pi * cycles);
    }
    case AnalogSignal::Shape::noise: {
      // Four uniforms have variance 4/12; scale to unit variance.
      const double sum = uniform() + uniform() + uniform() + uniform() - 2.0;
      return s.offset + s.amplitude * sum * std::sqrt(3.0);
    }
  }
  return 0.0;
}

// Without a ring the value is the signal's own, bit for bit, on the path it always took.
double SignalSource::valueAt(double t) {
  if (ring_ != nullptr) [[unlikely]]
    return ringingValueAt(t);
  return signalAt(t);
}

double SignalSource::ringingValueAt(double t) { return signalAt(t) + ringAt(t); }

// A square's level depends on the fraction of `cycles`, which the same expression as in
// valueAt makes monotone in the tick (doubles round monotonically): its whole part never
// comes back once left, and within one whole part the fraction crosses the duty at most
// once. So "same whole part and same level" holds from a tick up to one edge and never
// after it, which lets the edge be searched for.
uint64_t SignalSource::steadyUntil(uint64_t tick, double seconds_per_tick) const {
  const AnalogSignal& s = *signal_;
  if (s.shape == AnalogSignal::Shape::constant)
    return ring_ == nullptr ? std::numeric_limits<uint64_t>::max() : tick + 1;
  if (s.shape != AnalogSignal::Shape::square || ring_ != nullptr) return tick + 1;
  auto cyclesAt = [&](uint64_t at) { return s.frequency * (static_cast<double>(at) * seconds_per_tick - s.phase); };
  const double cycles = cyclesAt(tick);
  const double whole = std::floor(cycles);
  const bool high = cycles - whole < s.duty;
  auto holds = [&](uint64_t at) {
    const double c = cyclesAt(at);
    const double w = std::floor(c);
    return w == whole && (c - w < s.duty) == high;
  };
  // Where the fraction should reach the duty or the next whole part, in the direction the
  // cycles run; a guess that is off, or not a number, costs only a few more evaluations.
  const double duty = std::clamp(s.duty, 0.0, 1.0);
  const double edge = s.frequency > 0.0 ? whole + (high ? duty : 1.0) : whole + (high ? 0.0 : duty);
  const double estimate = std::ceil((edge / s.frequency + s.phase) / seconds_per_tick);
  const bool usable = estimate > static_cast<double>(tick) && estimate < 0x1p62;
  return firstFailure(tick, usable ? static_cast<uint64_t>(estimate) : tick + 1, holds);
}

}  // namespace sim
