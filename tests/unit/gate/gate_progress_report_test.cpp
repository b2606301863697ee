/*
 * Feeds START_IN patterns to an assembler and compares the error text gateProgressReport raises
 * with the one expected. Ticks are plain numbers handed in by the tests, so nothing waits on a
 * real clock. The full build's message, checked by the parameterized test, carries counters, a
 * cause and ages; the basic build's depends only on whether a window was stored.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "gate/gate_progress_report.h"
#include "unit/gate/gate_fixtures.h"

namespace {

// The report arrives as an exception. A call that returns normally yields the fallback text, which
// matches no expected message, so a missing error fails the comparison.
std::string reportOf(const GateToolConfig& config, const GateWindowAssembler& assembler, uint64_t now,
                     BuildVariant variant) {
  try {
    gateProgressReport(config, assembler, now, variant);
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "(no error raised)";
}

// The three texts are parts of one message, with the fixed wiring advice between cause and ages.
// Counters and cause must therefore end in a space.
struct CauseCase {
  const char* name;
  std::function<void(AssemblerFixture&)> feed;  // blocks at tick 3000, the assembler started at 1000
  const char* counters;
  const char* cause;
  const char* ages;  // reported at tick 9000
};

class GateProgressCause : public testing::TestWithParam<CauseCase> {};

TEST_P(GateProgressCause, NamesWhatTheGateDid) {
  const CauseCase& c = GetParam();
  AssemblerFixture fixture(5);
  c.feed(fixture);
  GateToolConfig config;
  config.window_wait_ms = 6000;

  EXPECT_EQ(reportOf(config, fixture.assembler, 9000, BuildVariant::full),
            std::string("ADC clock is present, but no complete START_IN windows were captured within 6000 ms. ") +
                c.counters + c.cause +
                "Check START_IN wiring, common DGND with the generator, and signal level around 0/3.3 V. " + c.ages);
}

void feed(AssemblerFixture& fixture, const std::string& levels) { fixture.add(gateBlock(levels), 3000); }

// An age is 9000 less the tick of the last event, or less the start tick 1000 if there was none:
// 8000 for an edge never seen. The first level read sets the edge age too, which is why the stuck
// rows show 6000 ms with zero edges counted. In the last row the gate is high from the start, so
// its fall counts as an edge but closes no window.
INSTANTIATE_TEST_SUITE_P(
    Causes, GateProgressCause,
    testing::Values(
        CauseCase{"NoDinWords", [](AssemblerFixture& f) { f.add({gateBlock("0000").adc, {}}, 3000); },
                  "Processed frames=4, DIN samples=0, gate edges=0. ",
                  "No synchronous DIN words were decoded, so START_IN is not being sampled. ",
                  "Gate progress: last DIN activity 8000 ms ago, last gate edge 8000 ms ago."},
        CauseCase{"DinButNothingPaired", [](AssemblerFixture& f) { f.add({{}, gateBlock("000").din}, 3000); },
                  "Processed frames=0, DIN samples=3, gate edges=0. ",
                  "DIN data is present, but START_IN state was not initialized yet. ",
                  "Gate progress: last DIN activity 6000 ms ago, last gate edge 8000 ms ago."},
        CauseCase{"StuckLow", [](AssemblerFixture& f) { feed(f, "00000"); },
                  "Processed frames=5, DIN samples=5, gate edges=0. ", "START_IN appears stuck LOW. ",
                  "Gate progress: last DIN activity 6000 ms ago, last gate edge 6000 ms ago."},
        CauseCase{"StuckHigh", [](AssemblerFixture& f) { feed(f, "111111"); },
                  "Processed frames=6, DIN samples=6, gate edges=0. ", "START_IN appears stuck HIGH. ",
                  "Gate progress: last DIN activity 6000 ms ago, last gate edge 6000 ms ago."},
        CauseCase{"RoseAndNeverFell",
                  [](AssemblerFixture& f) {
                    // The rise falls in the block at tick 3000 and the next block only holds the
                    // level, so the two ages part: 9000 - 7500 = 1500 for DIN, 9000 - 3000 = 6000
                    // for the edge.
                    feed(f, "0011");
                    f.add(gateBlock("1111"), 7500);
                  },
                  "Processed frames=8, DIN samples=8, gate edges=1. ",
                  "START_IN produced a rising edge, but no matching falling edge closed the window. ",
                  "Gate progress: last DIN activity 1500 ms ago, last gate edge 6000 ms ago."},
        CauseCase{"FellOnceAndStaysLow", [](AssemblerFixture& f) { feed(f, "1100000"); },
                  "Processed frames=7, DIN samples=7, gate edges=1. ",
                  "START_IN toggled, but no complete low->high->low window was accepted. ",
                  "Gate progress: last DIN activity 6000 ms ago, last gate edge 6000 ms ago."}),
    [](const testing::TestParamInfo<CauseCase>& case_info) { return std::string(case_info.param.name); });

// A gate high from the first frame opens no window, so the first report is the one for no window
// at all.
TEST(GateProgressReport, BasicBuildSaysOnlyWhetherAWindowWasStored) {
  GateToolConfig config;
  AssemblerFixture fixture(5, BuildVariant::basic);
  feed(fixture, "1111");
  EXPECT_EQ(reportOf(config, fixture.assembler, 9000, BuildVariant::basic),
            "ADC clock is present, but no complete START_IN gate window was observed. The program waits for a clean "
            "low->high->low cycle on START_IN and ignores a gate that is already high when streaming begins.");
  // The stream goes on from high: the fall ends the ignored stretch, the single 1 between zeros is
  // the stored window, and the closing 11 stays open. One stored window is enough to change the
  // message.
  feed(fixture, "0010011");  // one window stored, a second one open
  ASSERT_EQ(fixture.assembler.windowCount(), 1u);
  EXPECT_EQ(reportOf(config, fixture.assembler, 9000, BuildVariant::basic),
            "Capture stalled waiting for the next START_IN window.");
}

}  // namespace
