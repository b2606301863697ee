/*
 * Builds complete usage texts as strings, for a test to compare with what a program prints. Each
 * builder holds its text as one raw string literal with {program} wherever the program's name
 * belongs, and passes it with the name to withProgram(), which fills in every such place. The
 * functions keep no state between calls and are inline, so that several test sources can include
 * this header. Spaces, line breaks and the closing line feed are part of the strings, so an exact
 * comparison notices a change in any of them.
 */
#pragma once

// The two usage texts as a user must see them, shared by the unit and end-to-end tests.
#include <string>

namespace usage_texts {

// Takes the text by value because it is edited in place; the caller's string stays as it was. A
// text without the marker comes back unchanged, and an empty program name simply takes the markers
// out.
inline std::string withProgram(std::string text, const std::string& program) {
  const std::string marker = "{program}";
  // The search resumes after the inserted name, so a name that itself contained {program} would
  // not be expanded again and the loop still ends. With program "tool" and text "run {program} x",
  // the marker is found at 4, its 9 characters become 4, and the next search starts at 8, on the
  // space before x.
  for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + program.size()))
    text.replace(at, marker.size(), program);
  return text;
}

// The marker stands at three places here: the synopsis and the two example commands. Only those
// lines grow or shrink with the name; the option lines under the first synopsis line keep their
// fixed indent whatever its length.
inline std::string packet(const std::string& program) {
  // The delimiter word usage lets the text hold parentheses as they are, since only a closing
  // parenthesis followed by that word and a quote ends the literal. The text begins right after
  // the opening parenthesis, so no blank line comes before the first word, and its last character
  // is the line feed before the closing delimiter.
  return withProgram(R"usage(Usage:
  {program} [serial:SN] [ip:192.168.0.10] [channels:2] [ch1:2] [ch2:3]
                [mode:diff|comm] [range:0.2] [clock:di_syn1_rise]
                [start:di_syn2_rise] [stop:di_syn2_fall] [sample_clock_hz:125000|max]
                [internal_ref_hz:2000000]
                [di1:zero|trace|ignore]
                [duration_ms:100] [packet_limit:0] [csv:capture.csv] [svg:capture.svg]
                [live_html:live_plot.html] [live_json:live_plot.json]
                [format:csv|hdf5|both] [hdf5:capture.h5]
                [recv_block:32768] [stats_period_ms:1000] [live_update_period_ms:1000] [svg_history_packets:50] [start_wait_ms:10000]
                [buffer_words:8388608] [step_words:32768]
                [pullup_syn1] [pullup_syn2] [pulldown_conv_in] [pulldown_start_in]

Defaults for E-502:
  channels:2        -> capture CH1 and CH2
  ch1:2, ch2:3      -> X3-Y3 and X4-Y4
  mode:diff         -> differential measurement
  range:0.2         -> +/-0.2 V range
  supported ranges  -> 10, 5, 2, 1, 0.5, 0.2 V
  channels:1        -> capture only CH1, CH2 is ignored
  clock:di_syn1_rise-> external sample clock on DI_SYN1 rising edge
  clock:internal    -> module generates its own clock
  start:di_syn2_rise-> packet starts on DI_SYN2 rising edge
  stop:di_syn2_fall -> packet stops on DI_SYN2 falling edge
  sample_clock_hz:125000 -> requested ADC sample rate; for external clock it is the expected rate
  sample_clock_hz:max -> with clock:internal, use the maximum ADC speed
  internal_ref_hz:2000000 -> internal base clock for clock:internal (1500000 or 2000000)
  di1:zero         -> write ADC sample as 0 on each DI1 level change
  di1:trace        -> keep ADC unchanged and store DI1 as a separate synchronous trace
  di1:ignore       -> ignore DI1 for both zeroing and plotting
  stats_period_ms:1000 -> print online transfer/capture statistics every 1000 ms (0 disables)
  recv_block:32768 -> request up to 32768 raw 32-bit words per X502_Recv() call
  live_update_period_ms:1000 -> refresh live HTML/JSON no more than once per second
  svg_history_packets:50 -> keep last 50 packets in RAM for final SVG (0 keeps all, risky)
  duration_ms:100   -> max packet length if stop edge does not arrive
  packet_limit:0    -> 0 means continuous until Ctrl+C, N means stop after N packets;
                       with a hardware start (start:start_in|di_syn1_rise|di_syn1_fall) the run ends
                       after its one packet, whatever the limit
  buffer_words:8388608 -> input stream buffer size in 32-bit words
  step_words:32768 -> input stream transfer step in 32-bit words
  live_html/live_json -> live graph files updated as packets arrive
  format:csv        -> final samples as CSV; format:hdf5 writes the HDF5 file instead (no CSV),
                       format:both writes both from one read of the spool
  hdf5:capture.h5   -> the HDF5 file; default: the CSV path with .h5 in place of its extension
  If sample_clock_hz is omitted together with clock:internal, the maximum ADC speed is used

Differential physical channel mapping:
  0..15  -> X1-Y1 .. X16-Y16

Common-ground physical channel mapping:
  0..15  -> X1..X16
  16..31 -> Y1..Y16

Useful sync lines on E-502:
  clock: conv_in | di_syn1_rise | di_syn1_fall | di_syn2_rise | di_syn2_fall
  start: immediate | start_in | di_syn1_rise | di_syn1_fall | di_syn2_rise | di_syn2_fall
  stop:  frames | di_syn2_rise | di_syn2_fall

This build enables synchronous DIN together with ADC. DI_SYN2 stop edges are detected
inside the same input stream, packets are split continuously by DI_SYN2 edges, and DI1
can either zero ADC samples on change, be exported as a separate synchronous trace, or be ignored.
Open live_plot.html in a browser to see the live graph update over time.
The live HTML supports X/Y zoom buttons, mouse-wheel zoom, and reset.

Recommended working example:
  {program} clock:di_syn1_rise start:di_syn2_rise stop:di_syn2_fall sample_clock_hz:125000 duration_ms:100 packet_limit:10 csv:chirp.csv svg:chirp.svg

Internal-clock example:
  {program} clock:internal internal_ref_hz:2000000 start:di_syn2_rise stop:di_syn2_fall sample_clock_hz:max duration_ms:100 packet_limit:0 csv:chirp.csv svg:chirp.svg
)usage",
                     program);
}

inline std::string gate(const std::string& program) {
  return withProgram(R"usage(Usage:
  {program} [serial:SN] [mode:diff] [ch1:2] [ch2:3] [range:5]
                [clock:di_syn1_rise] [clock_hz:2000000] [gate_hz:20000]
                [windows:1000] [plot_windows:50]
                [format:csv] [csv:tessira.csv] [hdf5:tessira.h5] [svg:tessira.svg]
                [recv_block:8192] [recv_timeout_ms:50]
                [clock_wait_ms:5000] [window_wait_ms:5000]
                [buffer_words:262144] [step_words:8192]
                [pullup_syn1] [pulldown_start_in]

Fixed sync scheme for this utility:
  DI_SYN1   -> external ADC clock
  START_IN  -> gate input read from synchronous digital input (DI16 mirror)
  streams   -> start immediately; windows are cut in software while START_IN is high

Defaults for E-502:
  mode:diff         -> differential measurement only
  ch1:2, ch2:3      -> X3-Y3 and X4-Y4
  range:5           -> +/-5 V range
  clock:di_syn1_rise
  clock_hz:2000000  -> nominal external clock frequency for timing/plots
  gate_hz:20000     -> nominal square gate frequency for reporting
  windows:1000      -> capture 1000 complete gate windows
  plot_windows:50   -> overlay first 50 windows in SVG
  format:csv        -> the windows as CSV; format:hdf5 as an HDF5 file, format:both as both
  hdf5:tessira.h5   -> the HDF5 file's name: the CSV's with .h5 unless given

Differential physical channel mapping:
  0..15 -> X1-Y1 .. X16-Y16

Important behavior:
  The program ignores a gate that is already high at startup and waits for the next
  clean low->high transition. This avoids saving a partial first window.

Recommended example:
  {program} clock:di_syn1_rise clock_hz:2000000 gate_hz:20000 windows:1000 csv:tessira.csv svg:tessira.svg
)usage",
                     program);
}

}  // namespace usage_texts
