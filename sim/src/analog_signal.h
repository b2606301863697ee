#pragma once

#include <cstdint>

#include "digital_pattern.h"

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

// What an input answers to each rising edge of the gate line, START_IN: from `delay` after the
// edge until that of the next edge, amplitude * exp(-u / decay) * sin(2 pi frequency u), u
// the time since its start. It adds to the input's signal.
struct GateRing {
  double amplitude = 0.0;  // volts; 0: no ring
  double frequency = 0.0;  // Hz
  double decay = 1.0;      // seconds in which the ring falls to 1/e
  double delay = 0.0;      // seconds
};

// Evaluates one signal and the ring added to it; holds the noise generator's state.
class SignalSource {
 public:
  // The ring follows the rising edges of `gate`; all three must outlive the source. Without
  // a ring or a gate, or with a gate that never rises, there is no ring.
  void reset(const AnalogSignal& signal, const GateRing* ring = nullptr, const DigitalPattern* gate = nullptr);
  double valueAt(double t);
  // On a grid of ticks (valueAt(tick * seconds_per_tick)): the first tick after `tick` whose
  // value may differ from the one at `tick`. Constant and square signals hold for long
  // stretches; the others, and any signal with a ring, change with every sample (noise
  // draws anew at each call).
  uint64_t steadyUntil(uint64_t tick, double seconds_per_tick) const;

 private:
  double uniform();
  double signalAt(double t);
  [[gnu::noinline]] double ringingValueAt(double t);
  double ringAt(double t) const;

  const AnalogSignal* signal_ = nullptr;
  const GateRing* ring_ = nullptr;  // null: no ring
  const DigitalPattern* gate_ = nullptr;
  uint64_t state_ = 1;
};

}  // namespace sim
