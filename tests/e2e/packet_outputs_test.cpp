// corvane's pictures as a user gets them: a run against the simulated module leaves the SVG
// report and the live files, which must parse and show the packets of the run.
#include <gtest/gtest.h>

#include <chrono>
#include <cctype>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/tool_runner.h"

namespace {

// A strict JSON syntax check, enough to know a browser's JSON.parse would take the text.
class JsonChecker {
 public:
  // Only a reference is kept, so the text must outlive the checker; a temporary string must not be
  // passed to one that is stored.
  explicit JsonChecker(const std::string& text) : text_(text) {}

  // One value must fill the whole text, with blanks allowed around it: "{} x" fails because the
  // position stops before the x.
  bool valid() {
    skipBlanks();
    if (!value()) return false;
    skipBlanks();
    return at_ == text_.size();
  }

 private:
  // The first character decides which rule applies. Objects and arrays call back into this method
  // for their contents, so nesting depth becomes call depth.
  bool value() {
    skipBlanks();
    if (at_ >= text_.size()) return false;
    const char c = text_[at_];
    if (c == '{') return object();
    if (c == '[') return array();
    if (c == '"') return string();
    if (c == '-' || std::isdigit(static_cast<unsigned char>(c))) return number();
    // A failed word leaves the position alone, which lets the next one be tried at the same place.
    return word("true") || word("false") || word("null");
  }

  // Expects the position on the opening brace, which value() has already seen. The empty object is
  // settled first, because the loop demands a member after the brace and after each comma;
  // {"a":1,} therefore fails.
  bool object() {
    ++at_;
    skipBlanks();
    if (take('}')) return true;
    do {
      skipBlanks();
      if (!string()) return false;
      skipBlanks();
      if (!take(':') || !value()) return false;
      skipBlanks();
    } while (take(','));
    return take('}');
  }

  // Works like object(): "[]" is taken early, and "[1,]" fails because no value starts with a
  // bracket that closes.
  bool array() {
    ++at_;
    skipBlanks();
    if (take(']')) return true;
    do {
      if (!value()) return false;
      skipBlanks();
    } while (take(','));
    return take(']');
  }

  bool string() {
    if (!take('"')) return false;
    while (at_ < text_.size() && text_[at_] != '"') {
      // Raw control characters are not allowed in JSON strings. The cast keeps UTF-8 bytes from
      // 0x80 up from turning negative where char is signed and being refused here.
      if (static_cast<unsigned char>(text_[at_]) < 0x20) return false;
      // Steps over the escaped character too, so \" does not end the string. A backslash at the
      // very end moves the position past the text; take() then finds no closing quote and the
      // string fails.
      if (text_[at_] == '\\') ++at_;
      ++at_;
    }
    return take('"');
  }

  // Digits are required before the point, after it and in the exponent: "-1.5e+3" passes, while
  // "1." and "2e" fail.
  bool number() {
    take('-');
    if (!digits()) return false;
    if (take('.') && !digits()) return false;
    if (take('e') || take('E')) {
      // A minus is tried only when there was no plus, so at most one sign is taken.
      if (!take('+')) take('-');
      if (!digits()) return false;
    }
    return true;
  }

  // True only if at least one digit was taken, which is what makes a lone sign or point fail.
  bool digits() {
    const std::size_t start = at_;
    while (at_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_]))) ++at_;
    return at_ > start;
  }

  // compare() stops at the end of the text, so a cut-off "tru" simply does not match. The position
  // must not lie beyond the end, or it throws; value() has checked that.
  bool word(const char* expected) {
    const std::string w(expected);
    if (text_.compare(at_, w.size(), w) != 0) return false;
    at_ += w.size();
    return true;
  }

  // Moves on only when the character matches, and at the end of the text answers false, so callers
  // can use it for optional and required characters alike.
  bool take(char c) {
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }

  void skipBlanks() {
    while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) ++at_;
  }

  const std::string& text_;
  // The next character to read, shared by all the rules; each moves it past what it has accepted.
  std::size_t at_ = 0;
};

bool isJson(const std::string& text) { return JsonChecker(text).valid(); }

// Counts without overlap, since the search resumes behind each match: "aa" occurs once in "aaa".
// The part must not be empty, or the search would never move on.
std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// Asks the shell, whose "command -v" succeeds only for a name it can run. The name goes into the
// command line unquoted, so it has to be a plain word.
bool hasCommand(const char* name) {
  return std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0;
}

// Renders the picture as a browser shows it; true when a PNG of the picture's size came out.
bool renderPng(const std::string& svg_path, const std::string& png_path) {
  // The window size here and the size compared at the end must be changed together. The paths
  // stand in single quotes, so they may hold blanks but no single quote.
  const std::string command = "chromium --headless --no-sandbox --disable-gpu --hide-scrollbars "
                              "--window-size=1400,800 --screenshot='" + png_path + "' 'file://" + svg_path +
                              "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return false;
  const std::string png = readFile(png_path);
  // A PNG starts with an 8-byte signature, then the length and type of its first chunk, 4 bytes
  // each. Width and height follow at bytes 16 and 20, so 24 bytes are needed.
  if (png.size() < 24 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return false;
  auto big_endian = [&](std::size_t at) {
    uint32_t value = 0;
    // The highest byte comes first: 00 00 05 78 gives 0x578, which is 1400.
    for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(png[at + i]);
    return value;
  };
  return big_endian(16) == 1400 && big_endian(20) == 800;
}

// Only prepares the run, so a test can either wait for it with runTool or start it as a
// RunningTool and signal it. Each call gets its own working folder.
ToolInvocation capture(const std::string& tool, std::vector<std::string> args, const std::string& scenario) {
  ToolInvocation invocation;
  invocation.executable = toolPath(tool);
  invocation.args = std::move(args);
  invocation.env["E502_SIM_SCENARIO"] = scenarioPath(scenario);
  // Under AddressSanitizer dlopen is called from the sanitizer's runtime, whose search path
  // lacks the tool's own folder; name it, as the simulator lies beside the tools.
  invocation.env["LD_LIBRARY_PATH"] = std::filesystem::path(invocation.executable).parent_path().string();
  invocation.working_dir = makeTempDir();
  return invocation;
}

// The flag tells whether this build is expected to draw and publish the sqrt(CH1^2+CH2^2) trace.
struct RunCase {
  const char* tool;
  bool full;
};

class PacketOutputs : public testing::TestWithParam<RunCase> {};

TEST_P(PacketOutputs, TwoChannelRunLeavesPictureAndLiveFiles) {
  ASSERT_TRUE(hasCommand("xmllint")) << "xmllint is missing (Debian: libxml2-utils)";
  const RunCase& c = GetParam();
  const ToolResult result =
      runTool(capture(c.tool, {"packet_limit:3", "live_update_period_ms:0"}, "packet_defaults.txt"));
  ASSERT_EQ(result.exit_code, 0) << result.err;
  const std::string dir = result.working_dir;

  const std::string svg = readFile(dir + "/capture.svg");
  EXPECT_EQ(std::system(("xmllint --noout '" + dir + "/capture.svg'").c_str()), 0);
  EXPECT_EQ(count(svg, ">E-502 capture: 3 packet(s), CH1 and CH2</text>"), 1u);
  EXPECT_EQ(count(svg, "opacity=\"0.55\""), 3u);
  EXPECT_EQ(count(svg, "stroke-dasharray=\"4 4\""), 2u);
  for (const char* label : {">P1</text>", ">P2</text>", ">P3</text>"}) EXPECT_EQ(count(svg, label), 1u) << label;
  // The channel traces are searched with their stroke width, giving one for each packet. The third
  // colour is searched without a width, so its legend entry counts as well.
  EXPECT_EQ(count(svg, "stroke=\"#005bbb\" stroke-width=\"1.2\""), 3u);
  EXPECT_EQ(count(svg, "stroke=\"#d62828\" stroke-width=\"1.2\""), 3u);
  EXPECT_EQ(count(svg, "stroke=\"#ee8a12\""), c.full ? 4u : 0u);  // three traces and the legend
  EXPECT_EQ(count(svg, ">sqrt(CH1^2+CH2^2)</text>"), c.full ? 1u : 0u);
  // The closing tag and its newline are 7 characters, so nothing may follow them. A picture
  // shorter than that makes substr throw.
  EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");

  const std::string json = readFile(dir + "/live_plot.json");
  EXPECT_TRUE(isJson(json)) << json.substr(0, 400);
  // The newline and two blanks before each key tie the match to a line with that indentation, so
  // the same word elsewhere in the text does not count.
  EXPECT_NE(json.find("\n  \"packetIndex\": 3,\n"), std::string::npos);
  EXPECT_NE(json.find("\n  \"packetsSeen\": 3,\n"), std::string::npos);
  EXPECT_NE(json.find("\n  \"channelCount\": 2,\n"), std::string::npos);
  EXPECT_EQ(json.find("\n  \"ch1\": []"), std::string::npos);
  EXPECT_EQ(count(json, "\n  \"rss\": "), c.full ? 1u : 0u);
  // The script must be the JSON text itself, byte for byte, wrapped in an assignment, so one
  // syntax check covers both files.
  EXPECT_EQ(readFile(dir + "/live_plot.js"), "window.e502LiveData = " + json + ";\n");

  // Comes last because a missing browser ends the test here; all the other checks have run by
  // then.
  ASSERT_TRUE(hasCommand("chromium")) << "chromium is missing (./scripts/test installs it)";
  EXPECT_TRUE(renderPng(dir + "/capture.svg", dir + "/capture.png"));
}

// The throttle publishes only the first of five packets during the run; its end publishes the
// fifth and says that the run is over.
TEST_P(PacketOutputs, LiveFilesEndWithTheNewestPacket) {
  const RunCase& c = GetParam();
  const ToolResult result =
      runTool(capture(c.tool, {"packet_limit:5", "live_update_period_ms:60000", "svg_history_packets:1"},
                      "packet_defaults.txt"));
  ASSERT_EQ(result.exit_code, 0) << result.err;
  const std::string json = readFile(result.working_dir + "/live_plot.json");
  EXPECT_TRUE(isJson(json)) << json.substr(0, 400);
  EXPECT_NE(json.find("\n  \"packetIndex\": 5,\n"), std::string::npos) << json.substr(0, 600);
  EXPECT_NE(json.find("\n  \"packetsSeen\": 5,\n"), std::string::npos);
  // At 62500 frames a second, 1250 frames are 20 ms of signal.
  EXPECT_NE(json.find("\n  \"framesPerChannel\": 1250,\n"), std::string::npos);
  EXPECT_NE(json.find("\n  \"closeReason\": \"DI_SYN2 edge\",\n"), std::string::npos);
  EXPECT_NE(json.find("\n  \"updatedAt\": \"run ended after packet 5\",\n"), std::string::npos);
  EXPECT_EQ(count(json, "\n  \"rss\": "), c.full ? 1u : 0u);
  EXPECT_EQ(readFile(result.working_dir + "/live_plot.js"), "window.e502LiveData = " + json + ";\n");
}

INSTANTIATE_TEST_SUITE_P(BothBuilds, PacketOutputs,
                         testing::Values(RunCase{"corvane", true}, RunCase{"corvane-basic", false}),
                         [](const testing::TestParamInfo<RunCase>& case_info) {
                           // The flag gives the name, because GoogleTest does not allow the hyphen
                           // of "corvane-basic" in a test name.
                           return std::string(case_info.param.full ? "full" : "basic");
                         });

TEST(PacketOutputsOneChannel, TraceModeShowsTheDi1Band) {
  const ToolResult result = runTool(capture(
      "corvane", {"channels:1", "di1:trace", "packet_limit:2", "svg:one.svg", "live_json:one"}, "packet_defaults.txt"));
  ASSERT_EQ(result.exit_code, 0) << result.err;
  const std::string dir = result.working_dir;
  const std::string svg = readFile(dir + "/one.svg");
  EXPECT_EQ(std::system(("xmllint --noout '" + dir + "/one.svg'").c_str()), 0);
  EXPECT_EQ(count(svg, ">E-502 capture: 2 packet(s), CH1 only, DI1 trace</text>"), 1u);
  EXPECT_EQ(count(svg, "fill=\"#edf8f0\""), 1u);
  // One DI1 trace for each of the two packets.
  EXPECT_EQ(count(svg, "stroke=\"#1b8f3a\" stroke-width=\"1.3\""), 2u);
  // The colour alone is searched, so neither a CH2 trace nor any other element in that colour may
  // appear.
  EXPECT_EQ(count(svg, "#d62828"), 0u);

  // Without an extension the data script is the same name with ".js" appended.
  const std::string json = readFile(dir + "/one");
  EXPECT_TRUE(isJson(json)) << json.substr(0, 400);
  EXPECT_NE(json.find("\n  \"channelCount\": 1,\n"), std::string::npos);
  // With one channel the keys stay and hold empty arrays, so a reader of the file finds them in
  // either mode. This goes for "rss" as well, which needs both channels.
  EXPECT_NE(json.find("\n  \"ch2\": [],\n"), std::string::npos);
  EXPECT_NE(json.find("\n  \"rss\": [],\n"), std::string::npos);
  EXPECT_NE(json.find("\n  \"hasDi1Trace\": true,\n"), std::string::npos);
  EXPECT_EQ(readFile(dir + "/one.js"), "window.e502LiveData = " + json + ";\n");
}

// Stopped before any packet: the live files say that the run ended before any, and the picture
// shows an empty capture over the whole input range.
TEST(PacketOutputsNoPacket, StopBeforeTheFirstPacket) {
  // There is no packet_limit here, so the signal below is what ends the run.
  const ToolInvocation invocation = capture("corvane", {}, "no_clock.txt");
  RunningTool tool(invocation);
  // The live files are written just before the stop handler is installed (standard output is
  // not flushed into a file soon enough to wait for); the first-data time-out (10 s) is far off.
  for (int waited = 0; waited < 10000 && !fileExists(invocation.working_dir + "/live_plot.js"); waited += 20)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Covers the short time between the appearance of the script and the installing of the handler;
  // a signal sent in between would kill the tool instead of stopping it in order.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  tool.sendSignal(SIGINT);
  // The files are read only after the tool has exited, since their final contents are written at
  // its end. Exit code 0 shows that a stop by SIGINT counts as a normal end.
  const ToolResult result = tool.wait();
  ASSERT_EQ(result.exit_code, 0) << result.err;
  const std::string dir = result.working_dir;
  const std::string ended =
      "{\n  \"status\": \"ended\",\n  \"message\": \"run ended before any packet\",\n  \"runEnded\": true\n}\n";
  // The whole text is compared, so no field of an earlier state may remain.
  EXPECT_EQ(readFile(dir + "/live_plot.json"), ended);
  EXPECT_EQ(readFile(dir + "/live_plot.js"), "window.e502LiveData = " + ended + ";\n");
  const std::string svg = readFile(dir + "/capture.svg");
  EXPECT_EQ(std::system(("xmllint --noout '" + dir + "/capture.svg'").c_str()), 0);
  EXPECT_EQ(count(svg, ">E-502 capture: 0 packet(s), CH1 and CH2</text>"), 1u);
  EXPECT_EQ(count(svg, "<polyline"), 0u);
  // The ">" in front keeps the two limits apart: ">0.200000" does not match inside ">-0.200000",
  // so each is counted once.
  EXPECT_EQ(count(svg, ">-0.200000</text>"), 1u);  // default range 0.2 V
  EXPECT_EQ(count(svg, ">0.200000</text>"), 1u);
}

}  // namespace
