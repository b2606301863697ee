// Command lines as a user types them: the error line, its hint and the status of bad words, the usage
// on a help word, the version line on --version.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/tool_runner.h"
#include "support/usage_texts.h"

namespace {

// Runs one tool with each element of words as one argument, blanks included: "range: 0.3" must
// arrive whole, since its error repeats the value with its leading blank. Unlike the capture tests
// it sets neither a scenario nor a working folder, because the cases here are expected to end at
// their command line, before a capture needs either.
ToolResult runWords(const std::string& tool, const std::vector<std::string>& words,
                    const std::string& program_name = "") {
  ToolInvocation invocation;
  invocation.executable = toolPath(tool);
  invocation.args = words;
  // The name the tool is started under. The help cases expect it back in the usage, while the
  // version cases expect it to have no effect; the bad command lines leave it empty.
  invocation.program_name = program_name;
  return runTool(invocation);
}

// Test names may not hold dashes.
std::string identifier(std::string text) {
  // GoogleTest takes only letters, digits and underscores in a parameter's name. The dash is the
  // one other character in the tool names used here, so corvane-basic becomes corvane_basic and
  // nothing else needs replacing.
  for (char& c : text)
    if (c == '-') c = '_';
  return text;
}

// Picks the usage text a help case is compared with. The prefix covers corvane and corvane-basic;
// it would match corvane-recover too, which no help case runs.
bool isPacketTool(const std::string& tool) { return tool.starts_with("corvane"); }

// One refused command line and the exact answer to it. The message is held without the "Error: "
// in front and the line end behind, which the test adds.
struct BadCommandLine {
  const char* tool;
  std::vector<std::string> words;
  const char* message;
  // Null is a check of its own: standard error must then end after the error line. So durati_ms:5,
  // two letters short of duration_ms, expects a hint, while durat_ms:5, three letters short,
  // expects none.
  const char* hint = nullptr;  // the line after the error line, if any
};

// Both tables below instantiate this fixture, so a plain refusal and one with a hint go through
// the same comparison.
class BadCommandLineTest : public testing::TestWithParam<BadCommandLine> {};

// Compares the whole of both output streams, so an extra warning, a second error line or anything
// printed before the refusal fails the case.
TEST_P(BadCommandLineTest, EndsWithOneErrorLineItsHintAndStatusOne) {
  const BadCommandLine& c = GetParam();
  const ToolResult result = runWords(c.tool, c.words);
  EXPECT_EQ(result.exit_code, 1);
  // For ch:4 this builds "Error: Unknown argument: ch:4", a line end, "Did you mean ch1:?" and
  // another line end. The null test has to come before the hint is made a std::string, which may
  // not be built from a null pointer, and the parentheses keep the choice to the hint alone.
  EXPECT_EQ(result.err, std::string("Error: ") + c.message + "\n" + (c.hint ? std::string(c.hint) + "\n" : ""));
  EXPECT_EQ(result.out, "");
}

// Refusals of single words and of words that do not fit together. Keys and values are matched by
// case: CLOCK:internal is unknown even after a good clock:internal, and gets no hint because all
// five letters differ. A bad word ahead of help still ends in its error, as packet_limit:-1 and
// windows:abc show. Channel limits depend on the mode: 32 is the first refused in common-ground
// mode, 16 in differential.
INSTANTIATE_TEST_SUITE_P(
    AllTools, BadCommandLineTest,
    testing::Values(
        BadCommandLine{"corvane", {"bogus"}, "Unknown argument: bogus"},
        BadCommandLine{"corvane", {"clock:internal", "CLOCK:internal"}, "Unknown argument: CLOCK:internal"},
        BadCommandLine{"corvane", {"channels:3"}, "channels must be 1 or 2"},
        BadCommandLine{"corvane", {"sample_clock_hz:max"},
                       "sample_clock_hz:max is only valid together with clock:internal"},
        BadCommandLine{"corvane", {"ip:1.2.3.256"}, "IPv4 byte out of range: 256"},
        BadCommandLine{"corvane-basic", {"clock:Internal"}, "Unsupported sync mode: Internal",
                       "Valid values: internal, immediate, conv_in, start_in, external_master, di_syn1_rise, "
                       "di_syn1_fall, di_syn2_rise, di_syn2_fall"},
        BadCommandLine{"corvane-basic", {"range: 0.3"}, "Unsupported E-502 range:  0.3",
                       "Valid values: 10, 5, 2, 1, 0.5, 0.2"},
        BadCommandLine{"corvane-basic", {"mode:comm", "ch1:32"}, "For common-ground mode E-502 ch1 must be in range 0..31"},
        BadCommandLine{"corvane-basic", {"packet_limit:-1", "help"}, "Invalid integer for packet_limit: -1"},
        BadCommandLine{"tessira", {"mode:DIFF"}, "tessira supports only mode:diff", "Valid values: diff, differential"},
        BadCommandLine{"tessira", {"ch1:3", "ch2:3"}, "ch1 and ch2 must be different differential pairs"},
        BadCommandLine{"tessira", {"windows:abc", "help"}, "Invalid integer for windows: abc"},
        BadCommandLine{"tessira-basic", {"ch1:16"}, "Differential E-502 channels must be in range 0..15"},
        BadCommandLine{"tessira-basic", {"clock:di_syn2_rise"},
                       "Only clock:di_syn1_rise or clock:di_syn1_fall are supported",
                       "Valid values: di_syn1_rise, di_syn1_fall"},
        BadCommandLine{"tessira-basic", {"ip:10.0.0.5"}, "Unknown argument: ip:10.0.0.5"}),
    [](const testing::TestParamInfo<BadCommandLine>& case_info) {
      // The index, counted from 0 through the table, keeps names unique where a tool has several
      // rows: the first corvane-basic row is corvane_basic_5. A row inserted higher up renames
      // those after it, which matters to a test filter that names one.
      return identifier(std::string(case_info.param.tool) + "_" + std::to_string(case_info.index));
    });

// A misspelt key or switch is answered with the nearest word the tool knows, within two edits;
// a refused value of a word option with every word the option takes.
INSTANTIATE_TEST_SUITE_P(
    Hints, BadCommandLineTest,
    testing::Values(
        BadCommandLine{"corvane", {"pakcet_limit:3"}, "Unknown argument: pakcet_limit:3", "Did you mean packet_limit:?"},
        BadCommandLine{"corvane", {"packet_limit"}, "Unknown argument: packet_limit", "Did you mean packet_limit:?"},
        BadCommandLine{"corvane", {"sample_clok_hz:125000"}, "Unknown argument: sample_clok_hz:125000",
                       "Did you mean sample_clock_hz:?"},
        // Only the part up to the first colon counts, however long the value.
        BadCommandLine{"corvane", {"csv_:out:dir/a.csv"}, "Unknown argument: csv_:out:dir/a.csv", "Did you mean csv:?"},
        BadCommandLine{"corvane", {"durati_ms:5"}, "Unknown argument: durati_ms:5", "Did you mean duration_ms:?"},
        BadCommandLine{"corvane", {"durat_ms:5"}, "Unknown argument: durat_ms:5"},
        // Equally near: the first in the tool's order.
        BadCommandLine{"corvane", {"ch:4"}, "Unknown argument: ch:4", "Did you mean ch1:?"},
        BadCommandLine{"corvane", {"pullup_syn"}, "Unknown argument: pullup_syn", "Did you mean pullup_syn1?"},
        BadCommandLine{"corvane", {"pullup_syn2:1"}, "Unknown argument: pullup_syn2:1", "Did you mean pullup_syn2?"},
        BadCommandLine{"corvane-basic", {"--verison"}, "Unknown argument: --verison", "Did you mean --version?"},
        BadCommandLine{"tessira", {"wndows:3"}, "Unknown argument: wndows:3", "Did you mean windows:?"},
        // clock: comes first but clock_hz: is nearer.
        BadCommandLine{"tessira", {"clockhz:2e6"}, "Unknown argument: clockhz:2e6", "Did you mean clock_hz:?"},
        BadCommandLine{"tessira-basic", {"pullup_syn2"}, "Unknown argument: pullup_syn2", "Did you mean pullup_syn1?"},
        BadCommandLine{"tessira-basic", {"hlep"}, "Unknown argument: hlep", "Did you mean help?"},
        // A key spelt as another program's option gets the word with its value, whichever way
        // the value follows; a word the tool takes on its own is no value.
        BadCommandLine{"corvane", {"--packet_limit", "5"}, "Unknown argument: --packet_limit",
                       "Did you mean packet_limit:5?"},
        BadCommandLine{"corvane-basic", {"-packet_limit", "5"}, "Unknown argument: -packet_limit",
                       "Did you mean packet_limit:5?"},
        BadCommandLine{"corvane", {"--csv=out dir/a.csv"}, "Unknown argument: --csv=out dir/a.csv",
                       "Did you mean csv:out dir/a.csv?"},
        BadCommandLine{"corvane", {"--packet-limit", "5"}, "Unknown argument: --packet-limit",
                       "Did you mean packet_limit:5?"},
        BadCommandLine{"corvane", {"--packet_limit"}, "Unknown argument: --packet_limit", "Did you mean packet_limit:?"},
        BadCommandLine{"corvane", {"--svg", "pullup_syn1"}, "Unknown argument: --svg", "Did you mean svg:?"},
        BadCommandLine{"corvane", {"--svg", "--packet_limit", "5"}, "Unknown argument: --svg", "Did you mean svg:?"},
        BadCommandLine{"corvane", {"--pullup_syn1"}, "Unknown argument: --pullup_syn1", "Did you mean pullup_syn1?"},
        BadCommandLine{"tessira", {"--windows", "3"}, "Unknown argument: --windows", "Did you mean windows:3?"},
        BadCommandLine{"tessira-basic", {"-clock_hz:2e6"}, "Unknown argument: -clock_hz:2e6",
                       "Did you mean clock_hz:2e6?"},
        BadCommandLine{"corvane-recover", {"--frame_rate", "62500"}, "Unknown argument: --frame_rate",
                       "Did you mean frame_rate:62500?"},
        BadCommandLine{"corvane-basic", {"stop:di_syn1_rise"}, "Unsupported stop mode: di_syn1_rise",
                       "Valid values: frames, duration, none, di_syn2_rise, di_syn2_fall"},
        BadCommandLine{"corvane-basic", {"start: later "}, "Unsupported sync mode:  later ",
                       "Valid values: internal, immediate, conv_in, start_in, external_master, di_syn1_rise, "
                       "di_syn1_fall, di_syn2_rise, di_syn2_fall"},
        BadCommandLine{"corvane", {"di1:Zero"}, "Unsupported di1 mode: Zero",
                       "Valid values: zero, zero_on_change, mark, trace, plot, stream, ignore, off, none"},
        BadCommandLine{"corvane", {"mode:DIFF"}, "Unsupported input mode: DIFF",
                       "Valid values: comm, gnd, single_ended, diff, differential"},
        BadCommandLine{"corvane", {"internal_ref_hz:1.5MHz"},
                       "Unsupported internal_ref_hz value: 1.5MHz. Use 1500000 or 2000000",
                       "Valid values: 2000000, 2000khz, 2mhz, 1500000, 1500khz, 1.5mhz"},
        BadCommandLine{"corvane", {"range:abc"}, "Invalid floating point value for range: abc",
                       "Valid values: 10, 5, 2, 1, 0.5, 0.2"},
        // A number option is no word option: its error stands alone.
        BadCommandLine{"corvane", {"sample_clock_hz:fast"}, "Invalid floating point value for sample_clock_hz: fast"},
        BadCommandLine{"tessira-basic", {"range:3"}, "Unsupported E-502 range: 3", "Valid values: 10, 5, 2, 1, 0.5, 0.2"},
        BadCommandLine{"tessira-basic", {"clock:internal"}, "Only clock:di_syn1_rise or clock:di_syn1_fall are supported",
                       "Valid values: di_syn1_rise, di_syn1_fall"}),
    [](const testing::TestParamInfo<BadCommandLine>& case_info) {
      // The index starts again at 0 here, so corvane_0 exists in both tables; the prefixes
      // AllTools and Hints keep the full test names apart.
      return identifier(std::string(case_info.param.tool) + "_" + std::to_string(case_info.index));
    });

// Holds no expected text, since the usage follows from the tool's family and the name it is
// started under.
struct HelpCommandLine {
  const char* tool;
  std::vector<std::string> words;
};

class HelpCommandLineTest : public testing::TestWithParam<HelpCommandLine> {};

// Help is a success, not a refusal: the usage goes to standard output, standard error stays empty
// and the status is 0.
TEST_P(HelpCommandLineTest, PrintsUsageWithProgramNameAndExitsZero) {
  const HelpCommandLine& c = GetParam();
  // A path made up for the test, so the usage matches only if the tool repeats the name it was
  // started under instead of a fixed one.
  const std::string program_name = std::string("./bin/") + c.tool;
  const ToolResult result = runWords(c.tool, c.words, program_name);
  EXPECT_EQ(result.exit_code, 0);
  // Full and basic builds of a family share one text, apart from the program name put into it.
  EXPECT_EQ(result.out, isPacketTool(c.tool) ? usage_texts::packet(program_name) : usage_texts::gate(program_name));
  EXPECT_EQ(result.err, "");
}

// Covers the three spellings help, --help and -h, with valid options ahead of them that must
// neither be refused nor start a capture.
INSTANTIATE_TEST_SUITE_P(
    AllTools, HelpCommandLineTest,
    testing::Values(HelpCommandLine{"corvane", {"clock:internal", "sample_clock_hz:max", "help"}},
                    HelpCommandLine{"corvane-basic", {"channels:1", "csv:a.csv", "--help"}},
                    HelpCommandLine{"tessira", {"ch1:4", "windows:10", "-h"}},
                    // Words after the help word are never looked at.
                    HelpCommandLine{"tessira-basic", {"help", "windows:abc"}}),
    [](const testing::TestParamInfo<HelpCommandLine>& case_info) {
      // The tool's name alone is unique only while each tool has a single row; a second row for
      // one would need the index in its name, as in the tables above.
      return identifier(case_info.param.tool);
    });

// The tool serves twice: as the program to run and as the name expected in front of the version.
struct VersionCommandLine {
  const char* tool;
  std::vector<std::string> words;
};

class VersionCommandLineTest : public testing::TestWithParam<VersionCommandLine> {};

TEST_P(VersionCommandLineTest, PrintsTheBuildsNameAndVersionAndExitsZero) {
  const VersionCommandLine& c = GetParam();
  // The name is the build's own, whatever the program was started as.
  const ToolResult result = runWords(c.tool, c.words, "./renamed");
  EXPECT_EQ(result.exit_code, 0);
  // PROJECT_VERSION_TEXT must expand to a string literal, because it is joined to the literals on
  // either side of it at compile time.
  EXPECT_EQ(result.out, std::string(c.tool) + " " PROJECT_VERSION_TEXT "\n");
  EXPECT_EQ(result.err, "");
}

// In the tessira row --version stands before help and wins, so the version line is expected and no
// usage. As in the help table, one row per tool keeps the names unique.
INSTANTIATE_TEST_SUITE_P(
    AllTools, VersionCommandLineTest,
    testing::Values(VersionCommandLine{"corvane", {"--version"}},
                    VersionCommandLine{"corvane-basic", {"clock:internal", "--version"}},
                    VersionCommandLine{"tessira", {"ch1:4", "--version", "help"}},
                    // Words after it are never looked at.
                    VersionCommandLine{"tessira-basic", {"--version", "windows:abc"}}),
    [](const testing::TestParamInfo<VersionCommandLine>& case_info) { return identifier(case_info.param.tool); });

// The reverse of the tessira-basic row above: there --version comes first and hides a bad word,
// here the bad word comes first and hides --version. Together they fix that words are judged from
// left to right and that the first one to end the run decides its output and status.
TEST(VersionCommandLine, ErrorOfAnEarlierWordWins) {
  const ToolResult result = runWords("corvane", {"packet_limit:x", "--version"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err, "Error: Invalid integer for packet_limit: x\n");
  EXPECT_EQ(result.out, "");
}

}  // namespace
