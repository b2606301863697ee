#include "analog_signal.h"

#include <cmath>
#include <numbers>

namespace sim {

void SignalSource::reset(const AnalogSignal& signal) {
  signal_ = &signal;
  state_ = signal.seed == 0 ? 0x9E3779B97F4A7C15ull : signal.seed;
}

double SignalSource::uniform() {
  // xorshift64: cheap and reproducible across platforms.
  state_ ^= state_ << 13;
  state_ ^= state_ >> 7;
  state_ ^= state_ << 17;
  return static_cast<double>(state_ >> 11) * (1.0 / 9007199254740992.0);
}

double SignalSource::valueAt(double t) {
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

}  // namespace sim
