// A limit on the size of the files a tool writes (`ulimit -f`, RLIMIT_FSIZE) is met as a full
// disk: the write past it fails, the tool takes its full-disk path and says so, and nothing
// ends it without a word. corvane keeps the spool, whose recovery command as printed gives the
// CSV of an undisturbed run; tessira keeps the lines that fit.
#include <gtest/gtest.h>

#include <filesystem>

#include "fault/fault_run.h"
#include "support/expected_texts.h"

namespace {

namespace fs = std::filesystem;

struct SizeLimitCase {
  const char* name;
  const char* tool;
  std::vector<std::string> args;
  uint64_t limit;
  std::string error;  // the text of the "Error: " line
};

void PrintTo(const SizeLimitCase& c, std::ostream* os) { *os << c.name; }

// A run of the same tool with room enough, as fast as the tool reads like the runs under the limit.
FaultRun roomyRun(const std::string& tool, std::vector<std::string> args, const std::string& limit_word) {
  if (!limit_word.empty()) args.push_back(limit_word);
  return runFault(faultInvocation(tool, args, scenarioText(tool.starts_with("tessira") ? "gate_defaults.txt"
                                                                                       : "packet_defaults.txt",
                                                           "pacing as_fast_as_read\n")));
}

class CorvaneSizeLimit : public testing::TestWithParam<SizeLimitCase> {};

TEST_P(CorvaneSizeLimit, KeepsTheSpoolThatThePrintedCommandConverts) {
  const SizeLimitCase& c = GetParam();
  const FaultRun run = runFault(withFileSizeLimit(
      faultInvocation(c.tool, c.args, scenarioText("packet_defaults.txt", "pacing as_fast_as_read\n")), c.limit));
  ASSERT_EQ(run.result.signal, 0) << "the tool was ended by a signal";
  EXPECT_EQ(run.result.exit_code, 1);
  EXPECT_EQ(run.result.err, "Error: " + c.error + "\n" + keptSpoolHint());
  EXPECT_EQ(run.result.out.find("\nCaptured "), std::string::npos);
  EXPECT_EQ(readFile(run.path("capture.csv")), "") << "a cut CSV was left to pass for a result";
  EXPECT_FALSE(fs::exists(run.path("capture.svg")));
  expectModuleReleased(run, true);

  const SpoolLayout layout = spoolLayout(readFile(run.path("capture.capture_spool.bin")));
  ASSERT_GT(layout.complete_records, 0u);
  const ToolResult recovered = runRecoveryHint(run);
  EXPECT_EQ(recovered.exit_code, 0) << recovered.err;
  const FaultRun roomy = roomyRun(c.tool, c.args, "packet_limit:" + std::to_string(layout.complete_records));
  ASSERT_EQ(roomy.result.exit_code, 0) << roomy.result.err;
  const std::string csv = readFile(run.path("capture.csv"));
  EXPECT_EQ(csvPacketRows(csv), layout.frames);
  EXPECT_TRUE(csv == readFile(roomy.path("capture.csv"))) << "the recovered CSV differs from the undisturbed run's";
}

// A record of 1250 frames on two channels.
constexpr uint64_t kRecord = 32 + 1250 * 16;

INSTANTIATE_TEST_SUITE_P(
    Limits, CorvaneSizeLimit,
    testing::Values(
        // Five records and the live files fit; the rows of five packets take over 370 kB.
        SizeLimitCase{"FinalCsv_full", "corvane", {"packet_limit:5", "stats_period_ms:0"}, 200 * 1024,
                      "Cannot write final CSV: capture.csv (File too large)"},
        SizeLimitCase{"FinalCsv_basic", "corvane-basic", {"packet_limit:5", "stats_period_ms:0"}, 200 * 1024,
                      "Cannot write final CSV: capture.csv (File too large)"},
        // Ten records and part of the eleventh.
        SizeLimitCase{"SpoolDuringTheCapture_full", "corvane", {"stats_period_ms:0"}, 16 + 10 * kRecord + 5000,
                      "Cannot append packet to CSV spool: capture.capture_spool.bin (File too large)"},
        SizeLimitCase{"SpoolDuringTheCapture_basic", "corvane-basic", {"stats_period_ms:0"}, 16 + 10 * kRecord + 5000,
                      "Cannot append packet to CSV spool: capture.capture_spool.bin (File too large)"}),
    [](const testing::TestParamInfo<SizeLimitCase>& case_info) { return std::string(case_info.param.name); });

class TessiraSizeLimit : public testing::TestWithParam<const char*> {};

TEST_P(TessiraSizeLimit, EndsWithItsErrorAndTheLinesThatFit) {
  constexpr uint64_t limit = 100 * 1024;
  const std::vector<std::string> args = {"windows:200"};
  const FaultRun run = runFault(withFileSizeLimit(
      faultInvocation(GetParam(), args, scenarioText("gate_defaults.txt", "pacing as_fast_as_read\n")), limit));
  ASSERT_EQ(run.result.signal, 0) << "the tool was ended by a signal";
  EXPECT_EQ(run.result.exit_code, 1);
  EXPECT_EQ(run.result.err, kGateReferenceWarning + "Error: Cannot write CSV: tessira.csv (File too large)\n");
  EXPECT_EQ(run.result.out.find("Captured windows"), std::string::npos);
  EXPECT_FALSE(fs::exists(run.path("tessira.svg")));
  expectModuleReleased(run, true);

  const std::string csv = readFile(run.path("tessira.csv"));
  EXPECT_GT(csv.size(), 0u);
  EXPECT_LE(csv.size(), limit);
  const FaultRun roomy = roomyRun(GetParam(), args, "");
  ASSERT_EQ(roomy.result.exit_code, 0) << roomy.result.err;
  EXPECT_TRUE(readFile(roomy.path("tessira.csv")).starts_with(csv)) << "not the start of the undisturbed run's CSV";
}

INSTANTIATE_TEST_SUITE_P(BothBuilds, TessiraSizeLimit, testing::Values("tessira", "tessira-basic"),
                         [](const testing::TestParamInfo<const char*>& case_info) {
                           return std::string(case_info.param) == "tessira" ? "full" : "basic";
                         });

}  // namespace
