/*
 * Ends a stalled run with an exception whose text depends on the variant. The basic variant picks
 * one of two fixed sentences; otherwise the text joins the assembler's counters, the cause chosen
 * by causeSentence and the time since the last activity.
 */
#include "gate/gate_progress_report.h"

#include <stdexcept>
#include <string>

namespace {

// The tests run from the earliest stage to the latest, and their order matters: a level is called
// stuck only once DIN words have come and the state is initialized.
const char* causeSentence(const GateWindowAssembler& assembler) {
  if (assembler.dinSamples() == 0) return "No synchronous DIN words were decoded, so START_IN is not being sampled. ";
  if (!assembler.initialized()) return "DIN data is present, but START_IN state was not initialized yet. ";
  if (assembler.gateEdges() == 0)
    return assembler.previousLevel() ? "START_IN appears stuck HIGH. " : "START_IN appears stuck LOW. ";
  if (assembler.inWindow()) return "START_IN produced a rising edge, but no matching falling edge closed the window. ";
  return "START_IN toggled, but no complete low->high->low window was accepted. ";
}

}  // namespace

void gateProgressReport(const GateToolConfig& config, const GateWindowAssembler& assembler, std::uint64_t now,
                        BuildVariant variant) {
  if (variant == BuildVariant::basic) {
    if (assembler.windowCount() == 0)
      throw std::runtime_error(
          "ADC clock is present, but no complete START_IN gate window was observed. The program waits for a clean "
          "low->high->low cycle on START_IN and ignores a gate that is already high when streaming begins.");
    throw std::runtime_error("Capture stalled waiting for the next START_IN window.");
  }
  // now must not be earlier than the assembler's last ticks: the differences are unsigned, so a
  // tick 1 ms ahead would print as 18446744073709551615.
  throw std::runtime_error(
      "ADC clock is present, but no complete START_IN windows were captured within " +
      std::to_string(config.window_wait_ms) + " ms. " + "Processed frames=" +
      std::to_string(assembler.processedFrames()) + ", DIN samples=" + std::to_string(assembler.dinSamples()) +
      ", gate edges=" + std::to_string(assembler.gateEdges()) + ". " + causeSentence(assembler) +
      "Check START_IN wiring, common DGND with the generator, and signal level around 0/3.3 V. " +
      "Gate progress: last DIN activity " + std::to_string(now - assembler.lastDinActivity()) +
      " ms ago, last gate edge " + std::to_string(now - assembler.lastGateEdge()) + " ms ago.");
}
