// corvane and corvane-basic capturing from the simulated module, as a user runs them: the
// console, the CSV, the spool and the vendor calls, after a normal end, a stop and a failure.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/expected_texts.h"
#include "support/json_value.h"
#include "support/tool_runner.h"

namespace {

// Runs a capture tool as a separate process against a scenario text and judges it from outside, by
// its exit status, its two output streams and the files it leaves in its working directory. A
// run's packet lines are the reference: their frame counts are parsed out of standard output, and
// the CSV rows or spool records must then agree with them. The trace file shows which vendor calls
// were made, with what arguments and in what order. The parsing helpers raise test failures
// themselves, so they belong inside a running test. The later tests vary clock, start, stop and
// wiring, and the failure table fixes what each kind of failure may leave behind.
struct PacketRun {
  ToolResult result;
  std::string dir;
  std::string path(const std::string& name) const { return dir + "/" + name; }
};

// The scenario is a text of settings, written beside the run; the trace goes there too.
ToolInvocation packetInvocation(const std::string& tool, const std::vector<std::string>& args,
                                const std::string& scenario_text) {
  ToolInvocation invocation;
  invocation.executable = toolPath(tool);
  invocation.args = args;
  // The tool runs in this directory, so relative output names such as capture.csv land here, where
  // PacketRun::path looks for them.
  invocation.working_dir = makeTempDir();
  const std::string scenario = invocation.working_dir + "/scenario.txt";
  std::FILE* file = std::fopen(scenario.c_str(), "wb");
  std::fputs(scenario_text.c_str(), file);
  std::fclose(file);
  // The scenario and the trace are named by their place under the working directory and reach the
  // tool through its environment, so its argument list holds nothing but what the test passed.
  invocation.env["E502_SIM_SCENARIO"] = scenario;
  invocation.env["E502_SIM_TRACE"] = invocation.working_dir + "/trace.txt";
  return invocation;
}

// Runs the tool to its end and returns the result together with the working directory, because
// most checks read files there after the process has gone. A test that must act while the tool is
// still running uses packetInvocation and RunningTool instead.
PacketRun runPacket(const std::string& tool, const std::vector<std::string>& args, const std::string& scenario_text) {
  const ToolInvocation invocation = packetInvocation(tool, args, scenario_text);
  return PacketRun{runTool(invocation), invocation.working_dir};
}

// A stored scenario with further settings added at its end. The line feed between them makes the
// first extra setting start on a line of its own even when the stored file does not end with one;
// otherwise it would be glued to the last stored setting.
std::string scenario(const std::string& file_name, const std::string& extra = "") {
  return readFile(scenarioPath(file_name)) + "\n" + extra;
}

// Lines that begin with the prefix, in their original order. Leading blanks count, so an indented
// line needs them in the prefix, and the blank at the end of "Packet " keeps out words that merely
// start the same way.
std::vector<std::string> linesStartingWith(const std::string& text, const std::string& prefix) {
  std::vector<std::string> lines;
  for (const std::string& line : linesOf(text))
    if (line.starts_with(prefix)) lines.push_back(line);
  return lines;
}

// "frames/ch=" of every packet line, by packet number.
std::vector<uint64_t> printedFrames(const std::string& out) {
  std::vector<uint64_t> frames;
  for (const std::string& line : linesStartingWith(out, "Packet ")) {
    // Rebuilds the line with the number it ought to have and compares, so a skipped, repeated or
    // disordered packet fails here. With two counts already stored, the next line must begin
    // "Packet 3:"; the part from the colon on is taken from the line itself and matches trivially.
    EXPECT_EQ(line, "Packet " + std::to_string(frames.size() + 1) + line.substr(line.find(':')));
    // Ten is the length of "frames/ch=". The conversion stops at the first character that is no
    // digit, so "frames/ch=1250, duration_ms=..." gives 1250.
    frames.push_back(std::stoull(line.substr(line.find("frames/ch=") + 10)));
  }
  return frames;
}

// Reads an unsigned number of up to eight bytes, least significant byte first. The caller must
// make sure that all of them lie inside the string.
uint64_t littleEndian(const std::string& bytes, std::size_t at, std::size_t size) {
  uint64_t value = 0;
  // Goes from the last byte down to the first, so that the highest byte is shifted furthest: the
  // bytes 34 12 (hex) give 12, then 1234. The cast matters where char is signed, since a byte from
  // 80 up would otherwise be extended with ones and overwrite the higher bits.
  for (std::size_t i = size; i-- > 0;) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// The frame count of every record of a spool, checking the layout on the way.
std::vector<uint64_t> spoolRecords(const std::string& spool, uint64_t channels, bool trace) {
  std::vector<uint64_t> frames;
  // The length is tested first because the other tests, and the two checks below, read inside
  // these 16 bytes. A bad header ends the walk with an empty list, as nothing after it could be
  // interpreted.
  if (spool.size() < 16 || spool.compare(0, 4, "SCVL") != 0 || littleEndian(spool, 4, 4) != 2) {
    ADD_FAILURE() << "bad spool header";
    return frames;
  }
  EXPECT_EQ(littleEndian(spool, 8, 4), channels);
  EXPECT_EQ(littleEndian(spool, 12, 4), trace ? 1u : 0u);
  std::size_t at = 16;
  // Goes on while a whole 32-byte record header is left, so the four fields read below are inside
  // the string. The body may still run past the end; the comparison after the loop notices that.
  while (at + 32 <= spool.size()) {
    // Records are numbered from 1 without gaps, like the packet lines on the console.
    EXPECT_EQ(littleEndian(spool, at, 8), frames.size() + 1);
    const uint64_t n = littleEndian(spool, at + 16, 8);
    // A record is its 32-byte header, eight bytes for each frame of each channel and, if the last
    // header field is not zero, one more byte per frame. With 1250 frames of 2 channels that is 32
    // + 20000 = 20032 bytes, or 21282 with the extra bytes.
    at += 32 + n * 8 * littleEndian(spool, at + 8, 8) + (littleEndian(spool, at + 24, 8) != 0 ? n : 0);
    frames.push_back(n);
  }
  // Equal only when the last record ends exactly at the end of the file: a few bytes left over
  // leave the position short of the size, and a body cut off carries it beyond.
  EXPECT_EQ(at, spool.size()) << "the spool ends inside a record";
  return frames;
}

// The header line is kept whole, to be compared as one text, while data lines are split into
// cells. Cells stay text, so a check covers the printed form and not just the value.
struct CsvTable {
  std::string header;
  std::vector<std::vector<std::string>> rows;
};

// Splits at every comma and knows no quoting, which is enough for a table of plain numbers. Empty
// input gives a table without header or rows, so a missing or empty CSV shows up as a failed
// comparison in the caller.
CsvTable readCsv(const std::string& text) {
  CsvTable table;
  std::vector<std::string> lines = linesOf(text);
  if (lines.empty()) return table;
  table.header = lines[0];
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::vector<std::string> cells;
    std::istringstream row(lines[i]);
    // A comma at the very end of a line yields no empty last cell: "1,2," gives two cells. Such a
    // row is then caught by the column count.
    for (std::string cell; std::getline(row, cell, ',');) cells.push_back(cell);
    table.rows.push_back(cells);
  }
  return table;
}

std::string fixed9(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.9f", value);
  return text;
}

// Rows frame by frame in packet order, each packet as long as its line said, times on a
// gapless timeline.
void expectCsvRowsMatchPackets(const CsvTable& csv, const std::vector<uint64_t>& frames, double frame_rate,
                               std::size_t columns) {
  // The row count is compared with the sum of all packets first, which keeps the index g below
  // within the table. A failed ASSERT leaves this helper but not the test that called it, so the
  // caller's later checks still run.
  uint64_t total = 0;
  for (uint64_t n : frames) total += n;
  ASSERT_EQ(csv.rows.size(), total);
  std::size_t g = 0;
  for (std::size_t p = 0; p < frames.size(); ++p) {
    // j starts again in each packet while g counts on through the whole run. With two packets of
    // 1250 frames at 62500 Hz, row 1250 must say packet 2, frame 0, overall frame 1250, then
    // 0.020000000 s in the run and 0.000000000 s in the packet.
    for (uint64_t j = 0; j < frames[p]; ++j, ++g) {
      const std::vector<std::string>& row = csv.rows[g];
      // The row width is checked before any cell is read. Five cells are compared below, so
      // columns must be at least 5.
      ASSERT_EQ(row.size(), columns) << "row " << g;
      ASSERT_EQ(row[0], std::to_string(p + 1)) << "row " << g;
      ASSERT_EQ(row[1], std::to_string(j)) << "row " << g;
      ASSERT_EQ(row[2], std::to_string(g)) << "row " << g;
      // The expected time is worked out from the frame number rather than by adding up periods, so
      // no rounding error builds up over a long run.
      ASSERT_EQ(row[3], fixed9(static_cast<double>(g) / frame_rate)) << "row " << g;
      ASSERT_EQ(row[4], fixed9(static_cast<double>(j) / frame_rate)) << "row " << g;
    }
  }
}

// The parameter is the name of the tool to run, so a TEST_P on this fixture is carried out for
// both builds and must hold for both.
class PacketCapture : public testing::TestWithParam<std::string> {};

// The widest check of a normal run: console text from first to last line, the CSV, the files that
// stay and the complete sequence of setup calls. A change of any default setting is likely to show
// here first.
TEST_P(PacketCapture, DefaultsCaptureFivePackets) {
  const PacketRun run = runPacket(GetParam(), {"packet_limit:5"}, scenario("packet_defaults.txt"));
  ASSERT_EQ(run.result.exit_code, 0) << run.result.err;
  EXPECT_EQ(run.result.err, "");
  const std::string& out = run.result.out;
  // One unbroken comparison from the first character up to the first packet line, so an additional
  // line among the settings fails as well.
  EXPECT_TRUE(out.starts_with(kModuleIdentity + packetDefaultSettings("5 packet(s)") + "Packet 1: "))
      << out;

  // 20 ms gates at 62.5 kHz; DI1 changes twice high and back inside each gate.
  const std::vector<std::string> packets = linesStartingWith(out, "Packet ");
  // Must hold before the loop, which would otherwise pass without having checked a single line.
  ASSERT_EQ(packets.size(), 5u) << out;
  for (std::size_t i = 0; i < packets.size(); ++i)
    EXPECT_TRUE(packets[i].starts_with("Packet " + std::to_string(i + 1) +
                                       ": frames/ch=1250, duration_ms=20.000, close_reason=DI_SYN2 edge, "
                                       "zeroed_on_DI1_change="))
        << packets[i];
  EXPECT_EQ(linesStartingWith(out, "  packets/s(avg)=").size(), 5u);
  // 6250 is five packets of 1250 frames. The text stops right after "change: ", leaving the number
  // of zeroed samples open, just as the packet lines above do.
  EXPECT_NE(out.find("\nCaptured 5 packet(s), 6250 total frames per channel kept for final SVG\n"
                     "ADC samples forced to 0 on DI1 change: "),
            std::string::npos)
      << out;
  EXPECT_EQ(linesStartingWith(out, "Average stats: MB/s=").size(), 1u);
  EXPECT_TRUE(out.ends_with("Final SVG packets retained in memory: 5\nCSV: capture.csv\nSVG: capture.svg\n")) << out;

  const CsvTable csv = readCsv(readFile(run.path("capture.csv")));
  // Seven columns: the six named in kPacketCsvColumns and one for the second channel.
  EXPECT_EQ(csv.header, kPacketCsvColumns + ",ch2_v");
  expectCsvRowsMatchPackets(csv, printedFrames(out), 62500.0, 7);
  // The spool is a working file: after a normal end the CSV has its content and the spool is gone.
  EXPECT_FALSE(fileExists(run.path("capture.capture_spool.bin")));
  EXPECT_TRUE(fileExists(run.path("capture.svg")));

  // The whole list is compared, so an added, missing or reordered call fails. The receive and
  // decode calls of the capture are not in it: StreamsStart is followed directly by the final
  // StreamsStop. StreamsStop also occurs once during setup, which the failure cases with "after=1"
  // depend on. A sample clock of 125000 Hz shared by two channels gives the 62500 Hz frame rate.
  EXPECT_EQ(setupCalls(readFile(run.path("trace.txt"))),
            (std::vector<std::string>{"X502_Create -> ok",
                                      "E502_OpenUsb null -> 0",
                                      "X502_GetDevInfo2 680 -> 0",
                                      "X502_SetMode 0 -> 0",
                                      "X502_StreamsStop -> 0",
                                      "X502_StreamsDisable 115 -> 0",
                                      "X502_SetSyncMode 2 -> 0",
                                      "X502_SetSyncStartMode 6 -> 0",
                                      "X502_SetExtRefFreqValue 125000 -> 0",
                                      "X502_SetLChannelCount 2 -> 0",
                                      "X502_SetLChannel 0 2 1 5 1 -> 0",
                                      "X502_SetLChannel 1 3 1 5 1 -> 0",
                                      "X502_SetAdcFreq 125000 62500 -> 0 adc=125000 frame=62500",
                                      "X502_SetDinFreq 125000 -> 0 din=125000",
                                      "X502_SetStreamBufSize 0 8388608 -> 0",
                                      "X502_SetStreamStep 0 32768 -> 0",
                                      "X502_SetDigInPullup 0 -> 0",
                                      "X502_Configure 0 -> 0",
                                      "X502_StreamsEnable 3 -> 0",
                                      "X502_StreamsStart -> 0",
                                      "X502_StreamsStop -> 0",
                                      "X502_Close -> 0",
                                      "X502_Free -> 0"}));
}

// Each receive asks for what the driver holds with no wait, else for recv_block with the time-out,
// and every block is decoded into room for a whole block.
TEST_P(PacketCapture, ReceiveRequestsFollowTheReadyCount) {
  // Block size, step and time-out are all given different values, so the trace shows which of them
  // went into a request.
  const PacketRun run =
      runPacket(GetParam(), {"packet_limit:3", "recv_block:5000", "step_words:8000", "recv_timeout_ms:30"},
                scenario("packet_defaults.txt"));
  ASSERT_EQ(run.result.exit_code, 0) << run.result.err;
  const std::vector<std::string> trace = linesOf(readFile(run.path("trace.txt")));
  std::size_t receives = 0;
  for (std::size_t i = 0; i < trace.size(); ++i) {
    if (!trace[i].starts_with("X502_Recv ")) continue;
    ++receives;
    ASSERT_GT(i, 0u);
    // The ready count must be asked for immediately before the receive; another traced call in
    // between fails the test.
    const std::string& ready = trace[i - 1];
    ASSERT_TRUE(ready.starts_with("X502_GetRecvReadyCount -> ")) << ready;
    // A line without "count=" is taken as nothing ready, the case in which the tool has to wait.
    const std::size_t count_at = ready.find("count=");
    const uint64_t count = count_at == std::string::npos ? 0 : std::stoull(ready.substr(count_at + 6));
    // Worked through: with 12000 words ready the request is "X502_Recv 8000 0", capped at 8000;
    // with 3000 it is "X502_Recv 3000 0"; with none it is "X502_Recv 5000 30", a full recv_block
    // with the time-out.
    const std::string expected = count > 0 ? "X502_Recv " + std::to_string(std::min<uint64_t>(count, 8000)) + " 0 -> "
                                           : "X502_Recv 5000 30 -> ";
    EXPECT_TRUE(trace[i].starts_with(expected)) << ready << " / " << trace[i];
    const std::size_t received = std::stoull(trace[i].substr(trace[i].find("-> ") + 3));
    // A receive that brought nothing has no decode call after it to check. Otherwise the decode
    // must be the very next call and take exactly the words received, while its two capacities
    // stay at 8000 however few those were.
    if (received > 0) {
      ASSERT_LT(i + 1, trace.size());
      EXPECT_TRUE(trace[i + 1].starts_with("X502_ProcessData " + std::to_string(received) + " 1 8000 8000 -> 0"))
          << trace[i + 1];
    }
  }
  // Guards against an empty success: without receives in the trace the loop would have checked
  // nothing.
  EXPECT_GT(receives, 3u);
}

INSTANTIATE_TEST_SUITE_P(BothBuilds, PacketCapture, testing::Values("corvane", "corvane-basic"),
                         [](const testing::TestParamInfo<std::string>& tool) {
                           // Test names may hold only letters, digits and underscores, so the tool
                           // name "corvane-basic" cannot serve as one because of its hyphen.
                           return tool.param == "corvane" ? std::string("full") : std::string("basic");
                         });

// No clock rate is given, so the tool asks for the highest rate and has to read back what it got.
// At 2 MHz over two channels a frame takes 1 us, and the total of 4e+06 words/s is the ADC and DIN
// rates added together.
TEST(PacketCaptureModes, InternalClockAtMaximumSpeed) {
  const PacketRun run = runPacket("corvane", {"clock:internal", "packet_limit:3"}, scenario("internal_clock.txt"));
  ASSERT_EQ(run.result.exit_code, 0) << run.result.err;
  const std::string& out = run.result.out;
  EXPECT_NE(out.find("  sample clock: 2e+06 Hz (internal ref 2000000 Hz), maximum ADC speed\n"
                     "  DIN clock: 2e+06 Hz\n"
                     "  ADC+DIN total input rate: 4e+06 words/s\n"
                     "  ADC logical channels: 2\n"
                     "  per-channel frame rate: 1e+06 Hz\n"),
            std::string::npos)
      << out;
  // 100000 frames at 1 MHz are 100 ms, well above the 20 ms gates, so the limit does not cut these
  // packets short: each has 0.020 s * 1000000 Hz = 20000 frames.
  EXPECT_NE(out.find("  max frames per packet per channel: 100000\n"), std::string::npos);
  const std::vector<uint64_t> frames = printedFrames(out);
  EXPECT_EQ(frames, (std::vector<uint64_t>{20000, 20000, 20000}));
  const std::vector<std::string> calls = setupCalls(readFile(run.path("trace.txt")));
  ASSERT_GE(calls.size(), 15u);
  // Skips the six calls that open and reset the module and takes the nine that set
  // synchronisation, channels and rates. The size check above keeps both iterators inside the
  // list.
  const std::vector<std::string> rates(calls.begin() + 6, calls.begin() + 15);
  // At maximum speed SetAdcFreq is given null in place of a frame rate, and GetAdcFreq then
  // supplies the effective rates; with an explicit rate the single SetAdcFreq call carries both.
  // The DIN rate is set last, equal to the ADC rate obtained.
  EXPECT_EQ(rates, (std::vector<std::string>{"X502_SetSyncMode 0 -> 0", "X502_SetSyncStartMode 6 -> 0",
                                             "X502_SetRefFreq 2000000 -> 0", "X502_SetLChannelCount 2 -> 0",
                                             "X502_SetLChannel 0 2 1 5 1 -> 0", "X502_SetLChannel 1 3 1 5 1 -> 0",
                                             "X502_SetAdcFreq 2000000 null -> 0 adc=2000000",
                                             "X502_GetAdcFreq -> 0 adc=2000000 frame=1000000",
                                             "X502_SetDinFreq 2000000 -> 0 din=2000000"}));
  expectCsvRowsMatchPackets(readCsv(readFile(run.path("capture.csv"))), frames, 1000000.0, 7);
}

// An explicit rate below the reference: the suffix in "1.5mhz" must arrive at the driver as
// 1500000, and 100000 Hz over two channels as a frame rate of 50000 Hz.
TEST(PacketCaptureModes, InternalClockWithAnExplicitRate) {
  const PacketRun run = runPacket("corvane", {"clock:internal", "internal_ref_hz:1.5mhz", "sample_clock_hz:100000",
                                              "start:immediate", "stop:frames", "duration_ms:5", "packet_limit:2"},
                                  scenario("internal_clock.txt"));
  ASSERT_EQ(run.result.exit_code, 0) << run.result.err;
  EXPECT_NE(run.result.out.find("  sample clock: 100000 Hz (internal ref 1500000 Hz)\n  DIN clock: 100000 Hz\n"),
            std::string::npos)
      << run.result.out;
  const std::string trace = readFile(run.path("trace.txt"));
  EXPECT_NE(trace.find("X502_SetRefFreq 1500000 -> 0\n"), std::string::npos);
  EXPECT_NE(trace.find("X502_SetAdcFreq 100000 50000 -> 0 adc=100000 frame=50000\n"), std::string::npos);
  // 5 ms at 50000 Hz are 250 frames. The packets stop on the frame count and not on an edge, so
  // the number is exact.
  EXPECT_EQ(printedFrames(run.result.out), (std::vector<uint64_t>{250, 250}));
}

// Immediate start and frame-limit stop over Ethernet, with pull resistors: packets follow
// each other, each exactly max_frames long.
TEST(PacketCaptureModes, ImmediateStartFrameStopOverEthernet) {
  const PacketRun run = runPacket("corvane",
                                  {"ip:192.168.1.50", "start:immediate", "stop:frames", "duration_ms:10",
                                   "packet_limit:4", "pullup_syn2", "pulldown_conv_in", "di1:ignore", "csv:out.csv"},
                                  scenario("packet_defaults.txt"));
  ASSERT_EQ(run.result.exit_code, 0) << run.result.err;
  const std::string& out = run.result.out;
  EXPECT_NE(out.find("  start source: immediate\n  stop source: target_frames\n"), std::string::npos) << out;
  const std::vector<std::string> packets = linesStartingWith(out, "Packet ");
  ASSERT_EQ(packets.size(), 4u);
  // Here the whole line is compared. With di1:ignore nothing is zeroed, so the line must end after
  // the close reason, which is why the summary line about forced samples must be missing too. 10
  // ms at 62500 Hz make the 625 frames.
  for (std::size_t i = 0; i < packets.size(); ++i)
    EXPECT_EQ(packets[i], "Packet " + std::to_string(i + 1) +
                              ": frames/ch=625, duration_ms=10.000, close_reason=duration limit");
  EXPECT_EQ(linesStartingWith(out, "ADC samples forced").size(), 0u);
  EXPECT_NE(out.find("\nCSV: out.csv\n"), std::string::npos);
  expectCsvRowsMatchPackets(readCsv(readFile(run.path("out.csv"))), printedFrames(out), 62500.0, 7);
  // Looked for under the name that goes with out.csv, in the way capture.csv goes with
  // capture.capture_spool.bin.
  EXPECT_FALSE(fileExists(run.path("out.capture_spool.bin")));
  const std::string trace = readFile(run.path("trace.txt"));
  // With an address given, the open call by IP takes the place of the USB one and directly follows
  // the creation of the handle.
  EXPECT_TRUE(trace.starts_with("X502_Create -> ok\nE502_OpenByIpAddr 192.168.1.50 0 5000 -> 0\n")) << trace;
  EXPECT_NE(trace.find("X502_SetSyncStartMode 0 -> 0\n"), std::string::npos);
  // Both pull settings travel in one call as a combined value; the default run passes 0 there.
  EXPECT_NE(trace.find("X502_SetDigInPullup 24 -> 0\n"), std::string::npos);
}

// With one channel the frame rate equals the sample clock, so a 20 ms gate holds 0.020 * 125000 =
// 2500 frames, twice the number of the two-channel run.
TEST(PacketCaptureModes, OneChannel) {
  const PacketRun run =
      runPacket("corvane", {"channels:1", "mode:comm", "ch1:18", "packet_limit:3"}, scenario("packet_defaults.txt"));
  ASSERT_EQ(run.result.exit_code, 0) << run.result.err;
  const std::string& out = run.result.out;
  EXPECT_NE(out.find("  ADC logical channels: 1\n  per-channel frame rate: 125000 Hz\n"), std::string::npos) << out;
  EXPECT_NE(out.find("  channel 1: Y3\n  channel 2: disabled\n"), std::string::npos);
  // The same 20 ms gates, now at the full sample clock on one channel.
  const std::vector<uint64_t> frames = printedFrames(out);
  EXPECT_EQ(frames, (std::vector<uint64_t>{2500, 2500, 2500}));
  EXPECT_EQ(linesStartingWith(out, "Packet 1: frames/ch=2500, duration_ms=20.000,").size(), 1u);
  const CsvTable csv = readCsv(readFile(run.path("capture.csv")));
  // The column of the second channel is left out altogether, not left empty, so rows have six
  // cells.
  EXPECT_EQ(csv.header, kPacketCsvColumns);
  expectCsvRowsMatchPackets(csv, frames, 125000.0, 6);
  const std::string trace = readFile(run.path("trace.txt"));
  // The three calls are matched as one text because they must follow each other without a second
  // SetLChannel in between. The console names the input Y3, while the driver receives the 18 from
  // the command line.
  EXPECT_NE(trace.find("X502_SetLChannelCount 1 -> 0\nX502_SetLChannel 0 18 0 5 1 -> 0\n"
                       "X502_SetAdcFreq 125000 125000 -> 0 adc=125000 frame=125000\n"),
            std::string::npos)
      << trace;
}

// DI1 high for 300 us and for 200 us inside each 20 ms gate: about 19 and 13 frames at 62.5 kHz.
TEST(PacketCaptureModes, Di1Trace) {
  const PacketRun run = runPacket("corvane", {"di1:trace", "packet_limit:2"}, scenario("packet_defaults.txt"));
  ASSERT_EQ(run.result.exit_code, 0) << run.result.err;
  const std::string& out = run.result.out;
  EXPECT_NE(out.find("  DI1 handling: trace\n"), std::string::npos);
  // In trace mode the count of traced frames, equal to the packet's 1250 frames, replaces the
  // count of zeroed samples at the end of the line.
  for (const std::string& line : linesStartingWith(out, "Packet "))
    EXPECT_TRUE(line.ends_with(", close_reason=DI_SYN2 edge, di1_trace_frames=1250")) << line;
  EXPECT_NE(out.find("\nDI1 synchronous trace exported to CSV/live plot/SVG\n"), std::string::npos);
  EXPECT_NE(out.find(", packets captured=2, DI1 trace=enabled\n"), std::string::npos);
  const CsvTable csv = readCsv(readFile(run.path("capture.csv")));
  EXPECT_EQ(csv.header, kPacketCsvColumns + ",ch2_v,di1");
  // Eight columns: the seven of a two-channel run and the DI1 level.
  expectCsvRowsMatchPackets(csv, printedFrames(out), 62500.0, 8);
  std::map<std::string, int> highs;
  int changes = 0;
  for (std::size_t g = 0; g < csv.rows.size(); ++g) {
    const std::string& level = csv.rows[g][7];
    ASSERT_TRUE(level == "0" || level == "1") << level;
    if (level == "1") ++highs[csv.rows[g][0]];
    // Levels are compared only between neighbouring rows of the same packet, so a difference
    // across the gap between two gates does not count as a change. The test for g > 0 comes first
    // because the comparison reads the row before.
    if (g > 0 && csv.rows[g][0] == csv.rows[g - 1][0] && level != csv.rows[g - 1][7]) ++changes;
  }
  // 300 us and 200 us are 18.75 and 12.5 frames at 62.5 kHz, together about 31. The margin of 2
  // allows for where the edges fall between frames. A packet missing from the map would count as 0
  // and fail.
  EXPECT_NEAR(highs["1"], 31, 2);
  EXPECT_NEAR(highs["2"], 31, 2);
  // Two pulses with two edges each, in two packets.
  EXPECT_EQ(changes, 8);
}

// Ctrl+C twice during a continuous run ends it once, normally: the open packet closes as a
// user stop and the CSV holds all of it.
TEST(PacketCaptureStop, InterruptEndsTheRunWithAUserStop) {
  // A packet may last 100 s here, far longer than the test waits, so the first one is certain to
  // be open still when the signal arrives.
  const ToolInvocation invocation = packetInvocation(
      "corvane", {"start:immediate", "stop:frames", "duration_ms:100000", "stats_period_ms:0"},
      scenario("packet_defaults.txt"));
  RunningTool tool(invocation);
  // Standard output goes to a file and is not flushed in time to wait for; the spool's header
  // is written just before the handler is installed (the empty file comes at the start).
  const std::string spool = invocation.working_dir + "/capture.capture_spool.bin";
  // Polls every 20 ms for up to about 10 s until the 16 bytes of the spool header are there.
  // Running out of time is not reported here; the checks on the result would show it.
  for (int waited = 0; waited < 10000 && readFile(spool).size() < 16; waited += 20)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Leaves time for the handler to be installed, since SIGINT would end the process by default,
  // and for some frames to arrive, which the check for more than 0 frames needs.
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  // Two pending signals of one kind may be merged into one, so the tool may see one or two. The
  // result has to be the same either way.
  tool.sendSignal(SIGINT);
  tool.sendSignal(SIGINT);
  const ToolResult result = tool.wait();
  ASSERT_EQ(result.exit_code, 0) << result.err << " signal " << result.signal;
  EXPECT_EQ(result.err, "");
  const std::vector<std::string> packets = linesStartingWith(result.out, "Packet ");
  // Exactly one packet: the interrupted one is kept, and no second one is opened after it. It also
  // makes the uses of index 0 below valid.
  ASSERT_EQ(packets.size(), 1u) << result.out;
  EXPECT_NE(packets[0].find(", close_reason=user stop, zeroed_on_DI1_change="), std::string::npos) << packets[0];
  const std::vector<uint64_t> frames = printedFrames(result.out);
  EXPECT_GT(frames[0], 0u);
  EXPECT_NE(result.out.find("\nCaptured 1 packet(s), "), std::string::npos);
  expectCsvRowsMatchPackets(readCsv(readFile(invocation.working_dir + "/capture.csv")), frames, 62500.0, 7);
  EXPECT_FALSE(fileExists(spool));
  EXPECT_TRUE(fileExists(invocation.working_dir + "/capture.svg"));
  const std::string json = readFile(invocation.working_dir + "/live_plot.json");
  // The live plot file must have been written once more after the interruption, with both the
  // close reason and the note that the run ended.
  EXPECT_NE(json.find("\n  \"closeReason\": \"user stop\",\n"), std::string::npos) << json.substr(0, 600);
  EXPECT_NE(json.find("\n  \"updatedAt\": \"run ended after packet 1\",\n"), std::string::npos);
}

// The clock stops for 6 s after two packets and then runs on: one warning at 5 s, one line when
// the data comes back, and the run goes on to its packet limit as if nothing had happened.
TEST(PacketCaptureStall, PausedClockIsReportedAndTheRunGoesOn) {
  const PacketRun run = runPacket("corvane", {"packet_limit:5"}, scenario("clock_pauses.txt"));
  ASSERT_EQ(run.result.exit_code, 0) << run.result.err;
  const std::vector<std::string> err = linesOf(run.result.err);
  // Exactly two lines, so the warning must not be repeated while the pause goes on. The count also
  // makes err[0] and err[1] valid.
  ASSERT_EQ(err.size(), 2u) << run.result.err;
  EXPECT_EQ(err[0], "Warning: no data from the module for 5 s (is the clock on DI_SYN1 running?)");
  const std::string back = "Data from the module again after ";
  ASSERT_TRUE(err[1].starts_with(back) && err[1].ends_with(" s")) << err[1];
  // Cuts the number out from between the fixed text and the " s" at the end. Five characters with
  // a point in second place mean one digit and three decimals, such as 6.012.
  const std::string seconds = err[1].substr(back.size(), err[1].size() - back.size() - 2);
  ASSERT_EQ(seconds.size(), 5u) << seconds;
  EXPECT_EQ(seconds[1], '.');
  // The pause itself, give or take a transfer of the module and the loop's receive time-outs.
  EXPECT_GE(std::stod(seconds), 5.9);
  EXPECT_LT(std::stod(seconds), 7.0);
  // Checked on the raw text, where the line feed after the last message is still visible.
  EXPECT_TRUE(run.result.err.ends_with(" s\n"));
  const std::vector<uint64_t> frames = printedFrames(run.result.out);
  // No frame is lost or added: the module samples on the external clock, so while that stands
  // still there is nothing to sample. The CSV times are computed from frame numbers and show no
  // gap either.
  EXPECT_EQ(frames, std::vector<uint64_t>(5, 1250));
  expectCsvRowsMatchPackets(readCsv(readFile(run.path("capture.csv"))), frames, 62500.0, 7);
}

// A start the module waits for starts the stream once, so one packet is all the run can
// collect: it ends after that packet with every output, as a packet limit would end it.
TEST(PacketCaptureModes, StartTheModuleWaitsForEndsAfterItsPacket) {
  // One way of starting in hardware: the arguments, the wiring lines added to the scenario, and
  // the call that must appear in the trace. The line feeds around the call make it match a
  // complete line.
  struct HardwareStart {
    std::vector<std::string> args;
    const char* wiring;
    const char* start_call;
  };
  for (const HardwareStart& c :
       {HardwareStart{{"start:start_in"}, "start_in runs low 10ms high 10ms\n", "\nX502_SetSyncStartMode 1 -> 0\n"},
        HardwareStart{{"clock:conv_in", "start:di_syn1_rise"}, "clock conv_in\ndi_syn1 runs low 10ms high 10ms\n",
                      "\nX502_SetSyncStartMode 2 -> 0\n"}}) {
    // Adds the start argument to any failure message, as both cases share the same checks.
    SCOPED_TRACE(c.args.back());
    const PacketRun run = runPacket("corvane", c.args, scenario("packet_defaults.txt", c.wiring));
    ASSERT_EQ(run.result.exit_code, 0) << run.result.err;
    EXPECT_EQ(run.result.err, "");
    EXPECT_NE(readFile(run.path("trace.txt")).find(c.start_call), std::string::npos);
    // No packet limit is passed, so the tool itself must announce that it stops after one packet
    // and then do so.
    EXPECT_NE(run.result.out.find("\n  SVG history packets kept in RAM: 50\n"
                                  "Hardware start: the run ends after its one packet\n"),
              std::string::npos)
        << run.result.out;
    // From the start at 10 ms to the DI_SYN2 fall at 25 ms.
    const std::vector<std::string> packets = linesStartingWith(run.result.out, "Packet ");
    ASSERT_EQ(packets.size(), 1u) << run.result.out;
    EXPECT_NE(packets[0].find(", close_reason=DI_SYN2 edge, "), std::string::npos) << packets[0];
    const std::vector<uint64_t> frames = printedFrames(run.result.out);
    // 15 ms at 62500 Hz are 937.5 frames. Depending on where start and stop fall between samples
    // the count may differ slightly, hence the margin of 2.
    EXPECT_NEAR(static_cast<double>(frames[0]), 937.0, 2.0);
    EXPECT_NE(run.result.out.find("\nCaptured 1 packet(s), "), std::string::npos) << run.result.out;
    EXPECT_TRUE(run.result.out.ends_with("CSV: capture.csv\nSVG: capture.svg\n")) << run.result.out;
    expectCsvRowsMatchPackets(readCsv(readFile(run.path("capture.csv"))), frames, 62500.0, 7);
    EXPECT_FALSE(fileExists(run.path("capture.capture_spool.bin")));
    EXPECT_TRUE(fileExists(run.path("capture.svg")));
    EXPECT_NE(readFile(run.path("live_plot.json")).find("\n  \"updatedAt\": \"run ended after packet 1\",\n"),
              std::string::npos);
  }
}

// The external reference refused above 1.5 MHz is only a warning.
TEST(PacketCaptureWarnings, RefusedExternalReferenceAboveTheLimit) {
  // The same refusal at 1 MHz is an error that ends the run, as the case ExternalReferenceRefused
  // shows. Above the limit the tool carries on with the requested rate, so the exit status is 0
  // and standard error holds just the warning.
  const PacketRun run = runPacket("corvane", {"sample_clock_hz:2000000", "packet_limit:1", "svg_history_packets:1"},
                                  scenario("packet_defaults.txt", "clock_hz declared\n"));
  ASSERT_EQ(run.result.exit_code, 0) << run.result.err;
  EXPECT_EQ(run.result.err,
            "Warning: X502_SetExtRefFreqValue(2e+06) failed, continuing with manual divider configuration: err=-8 "
            "(External reference frequency out of range)\n");
  EXPECT_NE(run.result.out.find("  sample clock: 2e+06 Hz\n"), std::string::npos) << run.result.out;
  // 2 MHz over two channels is a frame rate of 1 MHz, which makes 20000 frames in 20 ms and
  // confirms that the requested clock rate is used in spite of the refusal.
  EXPECT_EQ(linesStartingWith(run.result.out, "Packet 1: frames/ch=20000, duration_ms=20.000,").size(), 1u);
}

// A DIN rate off the ADC rate by exactly the tolerance still pairs 1:1: 0.5 Hz at 125 kHz,
// and a millionth of the rate at 2 MHz. There the slower DIN words fall a tick behind the
// conversions, so each gate opens on a CH2 sample and misses that frame.
TEST(PacketCaptureModes, DinRateOffByTheToleranceStillCaptures) {
  // One rate error with the DIN rate the driver reports back and the packet length to expect from
  // it. The frame rate remains the nominal one, since it follows from the ADC rate.
  struct Detune {
    std::vector<std::string> args;
    const char* scenario_file;
    const char* setting;
    const char* din_call;
    double frame_rate;
    uint64_t frames;
  };
  // The allowed difference is the larger of 0.5 Hz and a millionth of the rate. At 125 kHz a
  // millionth is just 0.125 Hz, so 0.5 Hz decides; at 2 MHz it is 2 Hz. The second case expects
  // 19999 frames instead of 20000 for the one lost at the start of each gate. The failure table
  // has the values just outside these limits.
  for (const Detune& c : {Detune{{"packet_limit:2"}, "packet_defaults.txt", "din_rate_error 0.5Hz\n",
                                 "\nX502_SetDinFreq 125000 -> 0 din=125000.5\n", 62500.0, 1250},
                          Detune{{"clock:internal", "packet_limit:2"}, "internal_clock.txt", "din_rate_error -2Hz\n",
                                 "\nX502_SetDinFreq 2000000 -> 0 din=1999998\n", 1000000.0, 19999}}) {
    SCOPED_TRACE(c.setting);
    const PacketRun run = runPacket("corvane", c.args, scenario(c.scenario_file, c.setting));
    ASSERT_EQ(run.result.exit_code, 0) << run.result.err;
    EXPECT_EQ(run.result.err, "");
    EXPECT_NE(readFile(run.path("trace.txt")).find(c.din_call), std::string::npos);
    const std::vector<uint64_t> frames = printedFrames(run.result.out);
    EXPECT_EQ(frames, (std::vector<uint64_t>{c.frames, c.frames}));
    expectCsvRowsMatchPackets(readCsv(readFile(run.path("capture.csv"))), frames, c.frame_rate, 7);
  }
}

// What a failed run leaves of its files. A CSV or picture that a run created and never wrote
// goes with it, so only a stream that fails under a capture leaves them.
enum class Leaves {
  nothing,     // failed before the live files were written: not one file of the run
  live_files,  // failed before any data: the live files waiting for the first packet, no spool
  spool,       // the live files, the spool with every packet, and how to convert it
  outputs,     // the stream failed under a capture: the CSV, SVG and summary of every packet, no spool
};

// One row of the failure table. The message is given without the leading "Error: " and without its
// line feed, because the same text is also compared with the run record. The name becomes part of
// the test's name, so it may hold only letters, digits and underscores.
struct FailureCase {
  const char* name;
  std::vector<std::string> args;
  const char* scenario_file;
  std::string scenario_extra;
  std::string message;
  Leaves leaves;
};

// Found by the test framework through the type's namespace. Without it a failing case would be
// printed as the raw bytes of the struct.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

// Separate from PacketCapture because its parameter is a whole failure case; all of them run the
// full build.
class PacketCaptureFailure : public testing::TestWithParam<FailureCase> {};

// Every failure ends with one error line and exit status 1. A stream that fails under a capture
// still leaves the final outputs of the packets it completed; any other failure leaves no final
// outputs and no summary, and a spool only when it holds packets, with the line that tells how
// to convert them.
TEST_P(PacketCaptureFailure, EndsWithItsMessage) {
  const FailureCase& c = GetParam();
  const PacketRun run = runPacket("corvane", c.args, scenario(c.scenario_file, c.scenario_extra));
  EXPECT_EQ(run.result.exit_code, 1);
  const std::string hint = "Completed packets are kept in capture.capture_spool.bin; convert them with: "
                           "corvane-recover spool:capture.capture_spool.bin csv:capture.csv\n";
  // The complete error output is compared, so a second message or a stray warning fails the case.
  // The conversion hint may follow only where a spool is left.
  EXPECT_EQ(run.result.err, "Error: " + c.message + "\n" + (c.leaves == Leaves::spool ? hint : ""));
  const std::string spool = run.path("capture.capture_spool.bin");
  const std::vector<uint64_t> printed = printedFrames(run.result.out);
  if (c.leaves == Leaves::outputs) {
    // At least one packet must have been completed, otherwise the comparisons below would be
    // satisfied by empty lists.
    EXPECT_GT(printed.size(), 0u);
    EXPECT_NE(run.result.out.find("\nCaptured " + std::to_string(printed.size()) + " packet(s), "), std::string::npos)
        << run.result.out;
    EXPECT_TRUE(run.result.out.ends_with("\nCSV: capture.csv\nSVG: capture.svg\n")) << run.result.out;
    const CsvTable csv = readCsv(readFile(run.path("capture.csv")));
    EXPECT_EQ(csv.header, kPacketCsvColumns + ",ch2_v");
    // The frame rate and the width of seven are fixed here, so a case marked Leaves::outputs has
    // to run two channels at 125 kHz without the DI1 trace. A case with other settings needs these
    // values to come from the table.
    expectCsvRowsMatchPackets(csv, printed, 62500.0, 7);
    EXPECT_TRUE(fileExists(run.path("capture.svg")));
  } else {
    EXPECT_EQ(run.result.out.find("Captured "), std::string::npos) << run.result.out;
    EXPECT_FALSE(fileExists(run.path("capture.svg")));
    EXPECT_FALSE(fileExists(run.path("capture.csv")));
    // The three live files stand or fall together: all are present if the run got as far as
    // writing them, and none is if it failed during setup.
    for (const char* live : {"live_plot.html", "live_plot.json", "live_plot.js"})
      EXPECT_EQ(fileExists(run.path(live)), c.leaves != Leaves::nothing) << live;
    // The page of a run that wrote it learns that the run ended, and why, instead of waiting.
    if (c.leaves == Leaves::live_files) {
      // Checked just for runs without data, since this message would be wrong once a packet has
      // been shown.
      const std::string json = readFile(run.path("live_plot.json"));
      EXPECT_NE(json.find("\"message\": \"run ended before any packet\""), std::string::npos) << json;
      EXPECT_NE(json.find("\"runEnded\": true"), std::string::npos) << json;
    }
  }
  if (c.leaves == Leaves::spool) {
    EXPECT_GT(printed.size(), 0u);
    // The packets in the spool must be the ones announced on the console, in the same order and
    // length. As with the outputs, two channels without trace are assumed.
    EXPECT_EQ(spoolRecords(readFile(spool), 2, false), printed);
  } else {
    EXPECT_FALSE(fileExists(spool));
  }
  const std::string trace = readFile(run.path("trace.txt"));
  // However the run fails, freeing the handle is the last call.
  EXPECT_TRUE(trace.ends_with("X502_Free -> 0\n"));
  // A run whose streams started says how it failed in its record; one that failed before has none.
  const std::string record = readFile(run.path("capture.run.json"));
  // The line is searched for with its result, so a start that failed, traced as "X502_StreamsStart
  // -> -6", counts as not started and must leave no record.
  if (trace.find("\nX502_StreamsStart -> 0\n") == std::string::npos) {
    EXPECT_FALSE(fileExists(run.path("capture.run.json"))) << record;
  } else {
    const std::optional<JsonValue> json = parseJson(record);
    // An unreadable record stops the case here, before the optional is dereferenced.
    ASSERT_TRUE(json) << record;
    EXPECT_EQ((*json)["outcome"].text, "failed");
    // The record holds the same text as the error line, without its "Error: " prefix.
    EXPECT_EQ((*json)["error"].text, c.message);
  }
}

// The closing advice shared by the three time-out messages. What comes before it depends on the
// start that was chosen.
const std::string kTimeoutAdvice =
    "For a quick clock-only check, try start:immediate. If you use a separate start pulse, it must arrive after the "
    "program starts waiting. You can also increase start_wait_ms.";
// Makes the wait for the first data 300 ms, so that cases which must run into the time-out stay
// short.
const std::vector<std::string> kQuickWait = {"start_wait_ms:300"};

// Works on its own copy of the list and appends the short wait, so a case states just the
// arguments that matter to it.
std::vector<std::string> withQuickWait(std::vector<std::string> args) {
  args.insert(args.end(), kQuickWait.begin(), kQuickWait.end());
  return args;
}

// A "force" line makes the named call return the given error, and "after=1" lets one call pass
// first. Thus SetLChannel fails on the second channel, and StreamsStop succeeds during setup but
// fails at the end. Errors before the live files are written leave nothing; errors from then until
// the first packet leave the live files. The -1.25ppm case is 2.5 Hz at 2 MHz, just over the 2 Hz
// allowed, though both rates print as 2e+06.
INSTANTIATE_TEST_SUITE_P(
    Situations, PacketCaptureFailure,
    testing::Values(
        FailureCase{"NoDataWithImmediateStart", withQuickWait({"start:immediate"}), "no_clock.txt", "",
                    "Timeout before first ADC data. start=immediate, clock=di_syn1_rise. Start is immediate, so this "
                    "usually means there is no valid external clock on the selected clock line. " + kTimeoutAdvice,
                    Leaves::live_files},
        FailureCase{"NoDataWithStartIn", withQuickWait({"start:start_in"}), "no_clock.txt", "",
                    "Timeout before first ADC data. start=start_in, clock=di_syn1_rise. With start:start_in the module "
                    "waits for START_IN after StreamsStart(); until that condition occurs the external clock is "
                    "ignored. " + kTimeoutAdvice,
                    Leaves::live_files},
        FailureCase{"NoDataWithAnEdgeStart", withQuickWait({"clock:conv_in", "start:di_syn1_fall"}), "no_clock.txt", "",
                    "Timeout before first ADC data. start=di_syn1_fall, clock=conv_in. This usually means the selected "
                    "start condition did not occur after StreamsStart(), or no valid external clock arrived "
                    "afterwards. " + kTimeoutAdvice,
                    Leaves::live_files},
        FailureCase{"ReceiveFails", {}, "packet_defaults.txt", "pacing as_fast_as_read\nrecv_fail_after 200000\n",
                    "X502_Recv failed: err=-12 (Data transfer failed)", Leaves::outputs},
        FailureCase{"ReceiveFailsBeforeData", {}, "packet_defaults.txt", "recv_fail_after 0\n",
                    "X502_Recv failed: err=-12 (Data transfer failed)", Leaves::live_files},
        FailureCase{"StreamBufferOverflow", {}, "packet_defaults.txt", "pacing as_fast_as_read\noverflow_after 150000\n",
                    "Process ADC+DIN data: err=-11 (Input stream buffer overflow). Current ADC rate=125000 Hz, DIN "
                    "rate=125000 Hz, combined input=250000 words/s. Try larger recv_block/buffer_words/step_words, a "
                    "longer live_update_period_ms, or a lower sample_clock_hz / DIN load.",
                    Leaves::outputs},
        FailureCase{"OtherDecodingError", {}, "packet_defaults.txt", "force X502_ProcessData -10 after=4\n",
                    "Process ADC+DIN data: err=-10 (Invalid word in the raw data)", Leaves::outputs},
        FailureCase{"DecodingFailsOnTheFirstBlock", {}, "packet_defaults.txt", "force X502_ProcessData -10\n",
                    "Process ADC+DIN data: err=-10 (Invalid word in the raw data)", Leaves::live_files},
        FailureCase{"StopStreamsFailsAtTheEnd", {"packet_limit:3"}, "packet_defaults.txt",
                    "force X502_StreamsStop -13 after=1\n",
                    "Stop streams: err=-13 (Internal error of the simulated module)", Leaves::spool},
        FailureCase{"StartStreamsFails", {}, "packet_defaults.txt", "force X502_StreamsStart -6\n",
                    "Start streams: err=-6 (Not allowed while the streams run)", Leaves::live_files},
        FailureCase{"FrameLimitBeyondMemory", {"duration_ms:1e300"}, "packet_defaults.txt", "",
                    "bad allocation. The process ran out of RAM. Try a smaller duration_ms, fewer logical channels, or "
                    "a lower svg_history_packets (for example svg_history_packets:10 or svg_history_packets:0 only if "
                    "you really need all packets in SVG).",
                    Leaves::live_files},
        // Just beyond the tolerance on both sides of it; the rates print with six digits.
        FailureCase{"DinRateJustAboveHalfAHertz", {}, "packet_defaults.txt", "din_rate_error 0.51Hz\n",
                    "ADC and DIN frequencies no longer match closely enough for 1:1 masking logic. ADC=125000 Hz, "
                    "DIN=125001 Hz.",
                    Leaves::nothing},
        FailureCase{"DinRateJustBelowAMillionth", {"clock:internal"}, "internal_clock.txt",
                    "din_rate_error -1.25ppm\n",
                    "ADC and DIN frequencies no longer match closely enough for 1:1 masking logic. ADC=2e+06 Hz, "
                    "DIN=2e+06 Hz.",
                    Leaves::nothing},
        FailureCase{"EthernetLoadTooHigh", {"ip:192.168.1.50", "clock:internal"}, "internal_clock.txt", "",
                    "Current Ethernet input load is too high for E-502: ADC 2e+06 Hz + DIN 2e+06 Hz = 4e+06 words/s, "
                    "while the documented Ethernet input-only limit is about 2500000 words/s.",
                    Leaves::nothing},
        FailureCase{"ExternalReferenceRefused", {"sample_clock_hz:1000000"}, "packet_defaults.txt",
                    "force X502_SetExtRefFreqValue -8\n",
                    "Set external reference frequency: err=-8 (External reference frequency out of range)", Leaves::nothing},
        FailureCase{"OpenFails", {}, "open_fails.txt", "", "Open device: err=-4 (Module not found)", Leaves::nothing},
        FailureCase{"DeviceInfoFails", {}, "packet_defaults.txt", "force X502_GetDevInfo2 -3\n",
                    "Get device info: err=-3 (Module is not open)", Leaves::nothing},
        FailureCase{"SetModeFails", {}, "packet_defaults.txt", "force X502_SetMode -2\n",
                    "Set FPGA mode: err=-2 (Invalid argument)", Leaves::nothing},
        FailureCase{"SetSyncModeFails", {}, "packet_defaults.txt", "force X502_SetSyncMode -2\n",
                    "Set sync mode: err=-2 (Invalid argument)", Leaves::nothing},
        FailureCase{"SetSyncStartModeFails", {}, "packet_defaults.txt", "force X502_SetSyncStartMode -2\n",
                    "Set sync start mode: err=-2 (Invalid argument)", Leaves::nothing},
        FailureCase{"SetRefFreqFails", {"clock:internal"}, "internal_clock.txt", "force X502_SetRefFreq -2\n",
                    "Set internal reference frequency: err=-2 (Invalid argument)", Leaves::nothing},
        FailureCase{"SetChannelCountFails", {}, "packet_defaults.txt", "force X502_SetLChannelCount -2\n",
                    "Set logical channel count: err=-2 (Invalid argument)", Leaves::nothing},
        FailureCase{"SecondChannelFails", {}, "packet_defaults.txt", "force X502_SetLChannel -2 after=1\n",
                    "Set logical channel 1: err=-2 (Invalid argument)", Leaves::nothing},
        FailureCase{"SetAdcFreqFails", {}, "packet_defaults.txt", "force X502_SetAdcFreq -2\n",
                    "Set ADC frequency: err=-2 (Invalid argument)", Leaves::nothing},
        FailureCase{"MaximumAdcFreqFails", {"clock:internal"}, "internal_clock.txt", "force X502_SetAdcFreq -2\n",
                    "Set ADC frequency to maximum: err=-2 (Invalid argument)", Leaves::nothing},
        FailureCase{"GetAdcFreqFails", {"clock:internal"}, "internal_clock.txt", "force X502_GetAdcFreq -3\n",
                    "Get effective ADC frequency: err=-3 (Module is not open)", Leaves::nothing},
        FailureCase{"SetDinFreqFails", {}, "packet_defaults.txt", "force X502_SetDinFreq -2\n",
                    "Set DIN frequency: err=-2 (Invalid argument)", Leaves::nothing},
        FailureCase{"SetBufferSizeFails", {}, "packet_defaults.txt", "force X502_SetStreamBufSize -2\n",
                    "Set input buffer size: err=-2 (Invalid argument)", Leaves::nothing},
        FailureCase{"SetStreamStepFails", {}, "packet_defaults.txt", "force X502_SetStreamStep -2\n",
                    "Set input stream step: err=-2 (Invalid argument)", Leaves::nothing},
        FailureCase{"SetPullupsFails", {}, "packet_defaults.txt", "force X502_SetDigInPullup -2\n",
                    "Set digital input pullups/pulldowns: err=-2 (Invalid argument)", Leaves::nothing},
        FailureCase{"ConfigureFails", {}, "packet_defaults.txt", "force X502_Configure -6\n",
                    "Configure device: err=-6 (Not allowed while the streams run)", Leaves::nothing},
        FailureCase{"EnableStreamsFails", {}, "packet_defaults.txt", "force X502_StreamsEnable -2\n",
                    "Enable ADC+DIN stream: err=-2 (Invalid argument)", Leaves::nothing}),
    [](const testing::TestParamInfo<FailureCase>& case_info) { return std::string(case_info.param.name); });

// A failure while capturing stops the running streams on the way out; a failed final stop
// is tried once more.
TEST(PacketCaptureRelease, StreamsStoppedClosedAndFreedInOrder) {
  // Two blocks are decoded and the third fails, so the streams are running when the error occurs.
  const PacketRun failed = runPacket("corvane", {}, scenario("packet_defaults.txt", "force X502_ProcessData -10 after=2\n"));
  ASSERT_EQ(failed.result.exit_code, 1);
  std::vector<std::string> calls = setupCalls(readFile(failed.path("trace.txt")));
  ASSERT_GE(calls.size(), 5u);
  // Between start and close there must be exactly one stop. The size check above makes stepping
  // back from the end valid.
  EXPECT_EQ(std::vector<std::string>(calls.end() - 4, calls.end()),
            (std::vector<std::string>{"X502_StreamsStart -> 0", "X502_StreamsStop -> 0", "X502_Close -> 0",
                                      "X502_Free -> 0"}));

  // The stop during setup uses up the one call allowed to succeed, so the final stop fails, and so
  // does the second attempt made on the way out. Both are in the trace, and neither keeps the
  // handle from being closed and freed.
  const PacketRun stop_failed =
      runPacket("corvane", {"packet_limit:1"}, scenario("packet_defaults.txt", "force X502_StreamsStop -13 after=1\n"));
  ASSERT_EQ(stop_failed.result.exit_code, 1);
  calls = setupCalls(readFile(stop_failed.path("trace.txt")));
  ASSERT_GE(calls.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(calls.end() - 5, calls.end()),
            (std::vector<std::string>{"X502_StreamsStart -> 0", "X502_StreamsStop -> -13", "X502_StreamsStop -> -13",
                                      "X502_Close -> 0", "X502_Free -> 0"}));

  // The failure comes before the streams were started, so no stop is made: the failed Configure is
  // followed directly by close and free.
  const PacketRun setup_failed = runPacket("corvane", {}, scenario("packet_defaults.txt", "force X502_Configure -2\n"));
  ASSERT_EQ(setup_failed.result.exit_code, 1);
  calls = setupCalls(readFile(setup_failed.path("trace.txt")));
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(calls.end() - 3, calls.end()),
            (std::vector<std::string>{"X502_Configure 0 -> -2", "X502_Close -> 0", "X502_Free -> 0"}));
}

}  // namespace
