/*
 * Turns a packet and its facts into JSON text, and writes it as the snapshot and, wrapped in an
 * assignment, as the data script. Small helpers append one member at a time to a single string,
 * which then goes to LiveFiles in one piece. A run starts with initLiveFiles, continues with a
 * snapshot per call, and finishes with one of the two run-end writers, which sync the files and
 * mark the run ended. Overloads taking OutputFiles do the same through a LiveFiles that lives for
 * one call.
 */
#include "packet_output/live_snapshot.h"

#include <charconv>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "shared/json_string.h"
#include "packet_output/live_page.h"
#include "packet_output/trace_reduction.h"
#include "platform/output_file.h"
#include "shared/chunked_writer.h"
#include "shared/fixed_decimal.h"

namespace {

constexpr uint64_t kLiveBuckets = 800;

const char* const kWaitingJson =
    "{\n"
    "  \"status\": \"waiting\",\n"
    "  \"message\": \"Waiting for first packet...\"\n"
    "}\n";

void appendFixed9(std::string& text, double value) {
  char digits[kFixed9MaxChars];
  text.append(digits, writeFixed9(digits, value));
}

void appendInteger(std::string& text, uint64_t value) {
  // The largest uint64_t, 18446744073709551615, has exactly 20 digits, so to_chars cannot run out
  // of room and its error code needs no check.
  char digits[20];
  text.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

// Every member but the last ends in ",\n"; the caller writes the last one's "\n" itself.
void key(std::string& text, const char* name) {
  // The name goes in unescaped, so it must hold no quote, backslash or control character; callers
  // pass plain literals.
  text += "  \"";
  text += name;
  text += "\": ";
}

void integerMember(std::string& text, const char* name, uint64_t value) {
  key(text, name);
  appendInteger(text, value);
  text += ",\n";
}

void realMember(std::string& text, const char* name, double value) {
  key(text, name);
  appendFixed9(text, value);
  text += ",\n";
}

void textMember(std::string& text, const char* name, std::string_view value) {
  key(text, name);
  // Values are escaped, unlike names, because an error's text may hold quotes or backslashes, such
  // as those in a Windows path.
  appendJsonString(text, value);
  text += ",\n";
}

void boolMember(std::string& text, const char* name, bool value) {
  key(text, name);
  text += value ? "true,\n" : "false,\n";
}

// The points are written into chunks of text and appended a chunk at a time, not a number at a
// time; a point takes at most two numbers and four more characters.
void pointsMember(std::string& text, const char* name, const std::vector<TracePoint>& points, double frame_rate) {
  key(text, name);
  text += '[';
  // The four are the separating comma, the two brackets and the comma between the numbers.
  constexpr std::size_t kPointChars = 2 * kFixed9MaxChars + 4;
  ChunkedWriter writer(16 * 1024, kPointChars, [&text](const char* data, std::size_t size) { text.append(data, size); });
  char* at = writer.room(kPointChars);
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (i != 0) *at++ = ',';
    *at++ = '[';
    // Frame index over rate gives seconds from the packet's start: frame 500 at 1000 Hz is written
    // as 0.500000000.
    at = writeFixed9(at, static_cast<double>(points[i].frame) / frame_rate);
    *at++ = ',';
    at = writeFixed9(at, points[i].value);
    *at++ = ']';
    // Room for a whole further point is secured before the loop goes on, as the writes above check
    // no bounds. The returned pointer must replace the old one, since a full chunk may have been
    // handed on.
    at = writer.room(at, kPointChars);
  }
  // The tail of the last chunk has to reach the text before the closing bracket, which is appended
  // directly. With no points the result is "[]".
  writer.commit(at);
  writer.flush();
  text += ']';
}

}  // namespace

std::string dataScriptPath(const OutputFiles& files) { return replaceExtension(files.live_json_path, ".js"); }

// A file that exists is overwritten in place (see OutputFile). Errors while writing are not
// checked: the live files only show the run as it goes.
void writeWholeFile(const std::string& path, const std::string& text) {
  platform::OutputFile file(path, platform::OutputFile::Mode::overwrite);
  if (!file.isOpen()) throw std::runtime_error("Cannot open file for writing: " + path);
  file.write(text.data(), text.size());
  file.close();
}

std::string dataScriptText(const std::string& json_text) {
  std::string script;
  // The wrapper adds 24 characters, 22 before the JSON and 2 after, so 32 spare bytes avoid a
  // second allocation.
  script.reserve(json_text.size() + 32);
  script += "window.e502LiveData = ";
  script += json_text;
  script += ";\n";
  return script;
}

void writeDataScript(const std::string& script_path, const std::string& json_text) {
  writeWholeFile(script_path, dataScriptText(json_text));
}

void initLiveFiles(LiveFiles& live, BuildVariant variant) {
  // The waiting snapshot goes out before the page, so a page opened at once finds a script of this
  // run to load. The run is marked started only after both, and from then on awaitRunEnd reports
  // true until a run end is written.
  live.writeSnapshot(kWaitingJson);
  live.writePage(livePageText(dataScriptUrlFor(live.scriptPath()), variant));
  live.markRunStarted();
}

namespace {

// "updatedAt" is the packet's index after `moment`; a run's end (`run_ended`) may name the error
// that ended it.
void writePacketSnapshot(LiveFiles& live, const LiveSnapshotSettings& settings, const Packet& packet,
                         const PacketFacts& facts, const char* moment, bool run_ended, const char* error) {
  const double frame_rate = settings.frame_rate;
  const bool full = settings.variant == BuildVariant::full;
  const bool two_channels = packet.channel_count > 1;
  const uint64_t frames = frameCount(packet);
  const PacketReduction reduced = reducePacket(packet, kLiveBuckets, full);
  const std::vector<TracePoint>& ch1 = reduced.ch1;
  const std::vector<TracePoint>& ch2 = reduced.ch2;
  const std::vector<TracePoint>& rss = reduced.magnitude;
  const auto di1 = di1StepPoints(packet.di1);

  // Nine decimals keep a point below 48 characters for any time and voltage the tool produces.
  std::string text;
  // The reservation only saves reallocations: 768 characters for the scalar members and 48 for
  // each point. A longer error text still fits, as the string grows.
  text.reserve(768 + 48 * (ch1.size() + ch2.size() + rss.size() + di1.size()));
  text += "{\n";
  textMember(text, "status", "packet");
  integerMember(text, "packetIndex", packet.index);
  integerMember(text, "channelCount", two_channels ? 2 : 1);
  integerMember(text, "packetsSeen", facts.packets_seen);
  realMember(text, "packetsPerSecond", facts.packets_per_second);
  integerMember(text, "framesPerChannel", frames);
  realMember(text, "frameFreqHz", frame_rate);
  // 500 frames at 1000 Hz give 500 ms. An empty packet gives 0 without dividing.
  realMember(text, "durationMs", frames == 0 ? 0.0 : static_cast<double>(frames) * 1000 / frame_rate);
  textMember(text, "closeReason", facts.close_reason);
  integerMember(text, "zeroedSamples", facts.zeroed_samples);
  integerMember(text, "storedSamples", facts.stored_samples);
  const double stored = static_cast<double>(facts.stored_samples);
  // With nothing stored, 0/0 would be NaN, which JSON cannot express. 25 zeroed of 200 stored
  // gives 12.5.
  realMember(text, "zeroedPercent", stored == 0 ? 0.0 : static_cast<double>(facts.zeroed_samples) * 100 / stored);
  boolMember(text, "hasDi1Trace", hasDi1Trace(packet));
  // Counts the packet's own di1 entries, not the step points written under "di1" below.
  integerMember(text, "di1Frames", packet.di1.size());
  key(text, "updatedAt");
  text += '"';
  // Appended without escaping, so `moment` must be plain text like the literals the callers pass.
  // "packet " with index 7 gives "packet 7".
  text += moment;
  appendInteger(text, packet.index);
  text += "\",\n";
  integerMember(text, "updatePeriodMs", settings.update_period_ms);
  boolMember(text, "runEnded", run_ended);
  // Without an error the member is left out altogether rather than written as null.
  if (error != nullptr) textMember(text, "error", error);
  pointsMember(text, "ch1", ch1, frame_rate);
  // pointsMember ends at its bracket, so the separators are added here and "di1", the last member,
  // can go without one.
  text += ",\n";
  pointsMember(text, "ch2", ch2, frame_rate);
  text += ",\n";
  // Outside the full variant the "rss" member is absent, not an empty array.
  if (full) {
    pointsMember(text, "rss", rss, frame_rate);
    text += ",\n";
  }
  pointsMember(text, "di1", di1, frame_rate);
  text += "\n}\n";

  live.writeSnapshot(text);
}

}  // namespace

void writeLiveSnapshot(LiveFiles& live, const LiveSnapshotSettings& settings, const Packet& packet,
                       const PacketFacts& facts) {
  writePacketSnapshot(live, settings, packet, facts, "packet ", false, nullptr);
}

void writeRunEndSnapshot(LiveFiles& live, const LiveSnapshotSettings& settings, const Packet& packet,
                         const PacketFacts& facts, const char* error) {
  const char* moment = error == nullptr ? "run ended after packet " : "run ended with an error after packet ";
  writePacketSnapshot(live, settings, packet, facts, moment, true, error);
  // The sync follows the write so that it covers this last text. The mark comes last: an exception
  // before it leaves awaitRunEnd true, while a failed write only warns and the run still counts as
  // ended.
  live.sync();
  live.markRunEnded();
}

void writeRunEndBeforeAnyPacket(LiveFiles& live, const char* error) {
  std::string text = "{\n";
  textMember(text, "status", "ended");
  textMember(text, "message", "run ended before any packet");
  if (error != nullptr) textMember(text, "error", error);
  // "runEnded" is written by hand as the closing member, because boolMember would leave a trailing
  // comma; the optional error therefore has to come before it.
  key(text, "runEnded");
  text += "true\n}\n";
  live.writeSnapshot(text);
  live.sync();
  live.markRunEnded();
}

void initLiveFiles(const OutputFiles& files, BuildVariant variant) {
  // The started mark and the warned state vanish with this object, so a later call on the same
  // paths begins afresh and may warn again.
  LiveFiles live(files);
  initLiveFiles(live, variant);
}

void writeLiveSnapshot(const OutputFiles& files, const LiveSnapshotSettings& settings, const Packet& packet,
                       const PacketFacts& facts) {
  LiveFiles live(files);
  writeLiveSnapshot(live, settings, packet, facts);
}

void writeRunEndSnapshot(const OutputFiles& files, const LiveSnapshotSettings& settings, const Packet& packet,
                         const PacketFacts& facts, const char* error) {
  LiveFiles live(files);
  writeRunEndSnapshot(live, settings, packet, facts, error);
}

void writeRunEndBeforeAnyPacket(const OutputFiles& files, const char* error) {
  LiveFiles live(files);
  writeRunEndBeforeAnyPacket(live, error);
}
