// The record's text: one JSON object, its keys in their order, nulls for what a running run does
// not know yet, every string escaped, rates in their shortest round-trip form; and the pieces it
// is made of: the UTC time stamp and the console lines as printed.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

#include "support/json_value.h"
#include "shared/printed_lines.h"
#include "shared/program_version.h"
#include "shared/run_record.h"
#include "shared/utc_timestamp.h"

namespace {

// A run still in progress: end time, outcome, error, count and files are not set here, and their
// defaults appear in the JSON as null, running, null, 0 and an empty list. The default count key
// is packets.
RunRecord startOfARun() {
  RunRecord record;
  record.tool = "corvane-basic";
  record.command_line = {"./corvane-basic", "packet_limit:3"};
  record.start_time_utc = "2027-01-03T22:05:11.123456Z";
  record.frame_rate_hz = 62500;
  record.adc_rate_hz = 125000;
  record.channel_count = 2;
  record.settings = {"Capture settings:", "  clock source: di_syn1_rise"};
  record.device = {"Device: E502", "Serial: SIM00001"};
  return record;
}

TEST(RunRecordJson, StartOfARunHasNullsAndNoFiles) {
  // The whole text is compared, so a change in key order, indentation or the final line end fails
  // here. The version is taken from projectVersion so that a new version does not break the test.
  EXPECT_EQ(runRecordJson(startOfARun()),
            "{\n"
            "  \"tool\": \"corvane-basic\",\n"
            "  \"version\": \"" + std::string(projectVersion()) + "\",\n"
            "  \"commandLine\": [\n"
            "    \"./corvane-basic\",\n"
            "    \"packet_limit:3\"\n"
            "  ],\n"
            "  \"startTimeUtc\": \"2027-01-03T22:05:11.123456Z\",\n"
            "  \"endTimeUtc\": null,\n"
            "  \"outcome\": \"running\",\n"
            "  \"error\": null,\n"
            "  \"frameRateHz\": 62500,\n"
            "  \"adcRateHz\": 125000,\n"
            "  \"channelCount\": 2,\n"
            "  \"settings\": [\n"
            "    \"Capture settings:\",\n"
            "    \"  clock source: di_syn1_rise\"\n"
            "  ],\n"
            "  \"device\": [\n"
            "    \"Device: E502\",\n"
            "    \"Serial: SIM00001\"\n"
            "  ],\n"
            "  \"packets\": 0,\n"
            "  \"framesPerChannel\": 0,\n"
            "  \"files\": []\n"
            "}\n");
}

TEST(RunRecordJson, EndOfAFailedRunNamesItsErrorAndFiles) {
  RunRecord record = startOfARun();
  record.end_time_utc = "2027-01-03T22:06:00.000001Z";
  record.outcome = RunOutcome::failed;
  record.error = "X502_Recv failed: err=-12 (Data transfer failed)";
  // The key given here takes the place of packets, in the same position before framesPerChannel.
  record.count_key = "windows";
  record.count = 12;
  // The largest unsigned 64-bit value, 2^64 - 1. A detour through double would print
  // 18446744073709551616, so the exact digits show that the count stays an integer.
  record.frames_per_channel = 18446744073709551615u;
  record.files = {{"tessira.csv", 1234}, {"pic.svg", 0}};
  const std::optional<JsonValue> json = parseJson(runRecordJson(record));
  ASSERT_TRUE(json);
  EXPECT_EQ(json->keys(), (std::vector<std::string>{"tool", "version", "commandLine", "startTimeUtc", "endTimeUtc",
                                                   "outcome", "error", "frameRateHz", "adcRateHz", "channelCount",
                                                   "settings", "device", "windows", "framesPerChannel", "files"}));
  EXPECT_EQ((*json)["endTimeUtc"].text, "2027-01-03T22:06:00.000001Z");
  EXPECT_EQ((*json)["outcome"].text, "failed");
  EXPECT_EQ((*json)["error"].text, "X502_Recv failed: err=-12 (Data transfer failed)");
  EXPECT_EQ((*json)["windows"].text, "12");
  EXPECT_EQ((*json)["framesPerChannel"].text, "18446744073709551615");
  // Searched in the raw text because parsing would hide the layout of one file per line. The match
  // runs to the closing brace, which also shows that files is the last key.
  EXPECT_NE(runRecordJson(record).find("  \"files\": [\n"
                                       "    {\"path\": \"tessira.csv\", \"sizeBytes\": 1234},\n"
                                       "    {\"path\": \"pic.svg\", \"sizeBytes\": 0}\n"
                                       "  ]\n}\n"),
            std::string::npos);
}

TEST(RunRecordJson, OutcomesReadAsTheirWords) {
  // The words are part of the file format and are not the enumerator names: stopped_by_user is
  // written with spaces.
  const std::pair<RunOutcome, const char*> outcomes[] = {{RunOutcome::running, "running"},
                                                         {RunOutcome::completed, "completed"},
                                                         {RunOutcome::stopped_by_user, "stopped by user"},
                                                         {RunOutcome::failed, "failed"}};
  for (const auto& [outcome, word] : outcomes) {
    RunRecord record = startOfARun();
    record.outcome = outcome;
    EXPECT_EQ((*parseJson(runRecordJson(record)))["outcome"].text, word);
  }
}

// Words and paths come as the system gave them: whatever they hold, the text stays JSON and
// gives them back, with a byte that is no UTF-8 replaced.
TEST(RunRecordJson, EscapesEveryStringAndWritesRatesInTheirShortestForm) {
  RunRecord record = startOfARun();
  // JSON allows no raw control characters in a string, so the line break, the tab and byte 1 must
  // be escaped. The two bytes after caf are valid UTF-8 and come back unchanged, while 0xff can
  // never occur in UTF-8 and comes back as U+FFFD, the bytes ef bf bd.
  record.command_line = {"corvane", "csv:a \"quoted\" name.csv", "svg:C:\\runs\\x.svg", "csv:line\nbreak\t\x01",
                         "live_html:caf\xc3\xa9.html", "csv:\xff.csv"};
  record.files = {{"dir/\"odd\".csv", 7}};
  record.frame_rate_hz = 2e6;
  record.adc_rate_hz = 0.1;
  const std::string text = runRecordJson(record);
  const std::optional<JsonValue> json = parseJson(text);
  ASSERT_TRUE(json) << text;
  EXPECT_EQ((*json)["commandLine"].strings(),
            (std::vector<std::string>{"corvane", "csv:a \"quoted\" name.csv", "svg:C:\\runs\\x.svg",
                                      "csv:line\nbreak\t\x01", "live_html:caf\xc3\xa9.html", "csv:\xef\xbf\xbd.csv"}));
  EXPECT_EQ((*json)["files"].items.at(0)["path"].text, "dir/\"odd\".csv");
  // The shorter spelling wins: 2e+06 takes five characters against seven for 2000000, whereas
  // 62500 in the first test stays plain because 6.25e+04 is longer.
  EXPECT_NE(text.find("\"frameRateHz\": 2e+06,\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\"adcRateHz\": 0.1,\n"), std::string::npos) << text;
}

// Adds a time of day to a calendar day in nanoseconds, then casts to the clock's own tick, which
// can be coarser. The leap day case works with 100 ns ticks too, since 999999900 is a multiple of
// 100.
std::chrono::system_clock::time_point at(std::chrono::sys_days day, std::chrono::nanoseconds since_midnight) {
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(day.time_since_epoch() + since_midnight));
}

TEST(UtcTimestamp, GivesTheDateAndTimeToTheMicrosecond) {
  using namespace std::chrono;
  struct Case {
    system_clock::time_point time;
    const char* text;
  };
  // These need rounding down, not toward zero: 500 ms before the epoch has to become second -1
  // plus 500 ms, hence 23:59:59.500000 on the day before. The case with 7 microseconds pins the
  // zero padding to six digits.
  const Case cases[] = {
      {system_clock::time_point{}, "1970-01-01T00:00:00.000000Z"},
      {at(sys_days{year{2027} / 1 / 3}, hours{22} + minutes{5} + seconds{11} + microseconds{123456}),
       "2027-01-03T22:05:11.123456Z"},
      // A leap day's last microsecond; the nanoseconds below it are cut, not rounded up.
      {at(sys_days{year{2024} / 2 / 29}, hours{23} + minutes{59} + seconds{59} + nanoseconds{999999900}),
       "2024-02-29T23:59:59.999999Z"},
      {at(sys_days{year{2000} / 12 / 31}, microseconds{7}), "2000-12-31T00:00:00.000007Z"},
      // Before 1970 the time still counts forward within its second.
      {system_clock::time_point{} - milliseconds{500}, "1969-12-31T23:59:59.500000Z"},
  };
  for (const Case& c : cases) EXPECT_EQ(utcTimestamp(c.time), c.text);
}

TEST(PrintedLines, PrintsTheTextAsItIsAndGivesItsLines) {
  struct Case {
    const char* text;
    std::vector<std::string> lines;
  };
  // A line end closes a line and does not open another, so text that ends in one gives no empty
  // last entry. A blank line in the middle gives an empty string, an unfinished tail counts as a
  // line, and empty text gives no lines.
  const Case cases[] = {{"", {}},
                        {"Device: E502\nSerial: SIM00001\n", {"Device: E502", "Serial: SIM00001"}},
                        {"no line end", {"no line end"}},
                        {"a\n\n  b\n", {"a", "", "  b"}}};
  for (const Case& c : cases) {
    std::ostringstream out;
    EXPECT_EQ(printedLines(out, c.text), c.lines) << c.text;
    // The stream gets the text unchanged, so no line end is added to the case that lacks one.
    EXPECT_EQ(out.str(), c.text);
  }
}

}  // namespace
