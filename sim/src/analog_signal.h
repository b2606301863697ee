#pragma once

#include <cstdint>

namespace sim {

// The voltage on one physical input as a function of stream time, shifted by `phase`
// seconds. Noise is Gaussian-like (a sum of four uniform draws) with the given RMS.
struct AnalogSignal {
  enum class Shape { constant, sine, square, chirp, noise };
  Shape shape = Shape::constant;
  double amplitude = 0.0;      // volts (peak for sine, square, chirp; RMS for noise)
  double offset = 0.0;         // volts; the value of a constant signal
  double frequency = 0.0;      // Hz (sine, square; start frequency of a chirp)
  double end_frequency = 0.0;  // Hz, chirp
  double sweep = 1.0;          // seconds of one chirp sweep before it starts again
  double duty = 0.5;           // square: high fraction of the period
  double phase = 0.0;          // seconds
  uint64_t seed = 1;           // noise
};

// Evaluates one signal; holds the noise generator's state.
class SignalSource {
 public:
  void reset(const AnalogSignal& signal);
  double valueAt(double t);
  // On a grid of ticks (valueAt(tick * seconds_per_tick)): the first tick after `tick` whose
  // value may differ from the one at `tick`. Constant and square signals hold for long
  // stretches; the others change with every sample (noise draws anew at each call).
  uint64_t steadyUntil(uint64_t tick, double seconds_per_tick) const;

 private:
  double uniform();

  const AnalogSignal* signal_ = nullptr;
  uint64_t state_ = 1;
};

}  // namespace sim
