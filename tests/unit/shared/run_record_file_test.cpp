// The record on disk: held like every output from before the run starts, replaced whole at
// the start and at the end with nothing left beside it, held all the while (across each
// rename too), an earlier record left as it was by a run that never starts, and a link at its
// name kept, its target replaced.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "support/json_value.h"
#include "platform/output_file.h"
#include "shared/run_record_file.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// The fields a test sets before a start. count_key names the JSON key that holds the run's count,
// so a count of 3 passed to end is read back under windows.
RunRecord aRun() {
  RunRecord record;
  record.tool = "tessira";
  record.command_line = {"tessira", "windows:5"};
  record.frame_rate_hz = 1e6;
  record.count_key = "windows";
  return record;
}

// The temporary stream closes at the end of the statement, so the text is in the file before the
// caller reads it. Binary mode keeps line ends as given.
void writeText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Tries to open the path exclusively through a second OutputFile and reports whether that finds it
// in use. The probe is a local object, so it lives no longer than this call.
bool heldByAnother(const std::string& path) {
  const platform::OutputFile other(path, platform::OutputFile::Mode::exclusive);
  return other.inUse();
}

// Text that does not parse fails the test and is shown, but an empty JsonValue comes back so that
// the caller never reads through an empty optional.
JsonValue recordAt(const std::string& path) {
  const std::optional<JsonValue> json = parseJson(readText(path));
  EXPECT_TRUE(json) << readText(path);
  return json.value_or(JsonValue{});
}

TEST(RunRecordFile, NamesTheRecordAfterTheCsv) {
  EXPECT_EQ(RunRecordFile::pathFor("capture.csv"), "capture.run.json");
  // Only the final .csv is cut off, so take.2 keeps its dot; in the next case the dot in the
  // folder name is not taken for an extension.
  EXPECT_EQ(RunRecordFile::pathFor("runs/take.2.csv"), "runs/take.2.run.json");
  EXPECT_EQ(RunRecordFile::pathFor("old.runs/data"), "old.runs/data.run.json");
}

TEST(RunRecordFile, ReplacesTheRecordWholeAndHoldsItThroughout) {
  const ScratchDir dir;
  const std::string path = dir.file("x.run.json");
  writeText(path, "an earlier run's record\n");
  RunRecordFile record(path);
  EXPECT_TRUE(heldByAnother(path));
  EXPECT_EQ(readText(path), "an earlier run's record\n");
  EXPECT_FALSE(record.written());

  record.start(aRun());
  EXPECT_TRUE(record.written());
  JsonValue json = recordAt(path);
  EXPECT_EQ(json["outcome"].text, "running");
  EXPECT_TRUE(json["endTimeUtc"].isNull());
  // aRun sets no start time, yet the file holds a full stamp: 27 characters is the length of
  // 2027-01-03T22:05:11.123456Z.
  EXPECT_EQ(json["startTimeUtc"].text.size(), 27u);
  // The hold has to cover the file that now stands at this name, not just the one opened by the
  // constructor.
  EXPECT_TRUE(heldByAnother(path));
  EXPECT_FALSE(fs::exists(path + ".part"));

  record.end(RunOutcome::stopped_by_user, nullptr, 3, 75, {{"tessira.csv", 99}});
  json = recordAt(path);
  EXPECT_EQ(json["outcome"].text, "stopped by user");
  EXPECT_TRUE(json["error"].isNull());
  // The stamps have a fixed width with the largest unit first, so comparing them as text compares
  // the times. Equal stamps are allowed because a start and an end can fall in the same
  // microsecond.
  EXPECT_LE(json["startTimeUtc"].text, json["endTimeUtc"].text);
  EXPECT_EQ(json["windows"].integer(), 3u);
  EXPECT_EQ(json["framesPerChannel"].integer(), 75u);
  EXPECT_EQ(json["files"].items.at(0)["sizeBytes"].integer(), 99u);
  EXPECT_TRUE(heldByAnother(path));
  EXPECT_FALSE(fs::exists(path + ".part"));

  // The end is written once.
  const std::string ended = readText(path);
  record.end(RunOutcome::failed, "late", 4, 100, {});
  EXPECT_EQ(readText(path), ended);
}

TEST(RunRecordFile, RefusesASecondHolder) {
  const ScratchDir dir;
  const std::string path = dir.file("x.run.json");
  // This object has to outlive the attempt below. Both holders are in one process, so the refusal
  // must work there too and not only between processes.
  RunRecordFile first(path);
  try {
    RunRecordFile second(path);
    ADD_FAILURE() << "a second hold was taken";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), ("Output file is in use by another capture: " + path).c_str());
  }
}

TEST(RunRecordFile, NeverStartedLeavesTheFolderAsItWas) {
  const ScratchDir dir;
  const std::string earlier = dir.file("earlier.run.json");
  writeText(earlier, "kept\n");
  {
    // The inner scope destroys both objects before the checks, so what their destructors leave
    // behind is tested as well: the earlier file with its text, and no file where there was none.
    RunRecordFile kept(earlier);
    RunRecordFile none(dir.file("new.run.json"));
    // Without a start before it, end writes nothing, not even a failed outcome.
    kept.end(RunOutcome::failed, "never started", 0, 0, {});
  }
  EXPECT_EQ(readText(earlier), "kept\n");
  EXPECT_FALSE(fs::exists(dir.file("new.run.json")));
}

TEST(RunRecordFile, ANameItCannotOpenEndsTheRunInItsWords) {
  const ScratchDir dir;
  try {
    // The folder named missing does not exist, so the open fails in the constructor, before a run
    // could start.
    RunRecordFile record(dir.file("missing/x.run.json"));
    ADD_FAILURE() << "opened";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(),
                 ("Cannot open run record for writing: " + dir.file("missing/x.run.json") + " (No such file or directory)")
                     .c_str());
  }
}

// A record that cannot be written leaves the one there was, and no part of the new one.
TEST(RunRecordFile, AFailedWriteKeepsTheRecordThere) {
  const ScratchDir dir;
  const std::string path = dir.file("x.run.json");
  RunRecordFile record(path);
  record.start(aRun());
  const std::string started = readText(path);
  // New text goes through the .part name, so a directory there makes the next write fail. It is
  // created after start, which needs that name free.
  fs::create_directory(path + ".part");
  try {
    record.end(RunOutcome::completed, nullptr, 1, 1, {});
    ADD_FAILURE() << "written";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), ("Not a regular file: " + path + ".part").c_str());
  }
  EXPECT_EQ(readText(path), started);
  // The failed end must not cost the hold either, or another capture could take the name while
  // this object is alive.
  EXPECT_TRUE(heldByAnother(path));
}

TEST(RunRecordFile, ALinkStaysAndItsTargetTakesTheRecord) {
  const ScratchDir dir;
  const ScratchDir elsewhere;
  const std::string target = elsewhere.file("kept.json");
  writeText(target, "old\n");
  const std::string link = dir.file("x.run.json");
  fs::create_symlink(target, link);
  RunRecordFile record(link);
  record.start(aRun());
  // A rename onto the link's own name would put a plain file in its place, so the replacing has to
  // happen at the target's path.
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(recordAt(target)["outcome"].text, "running");
  EXPECT_FALSE(fs::exists(link + ".part"));
  EXPECT_FALSE(fs::exists(target + ".part"));
  // Opening the link opens its target, so this shows the hold on the replaced target.
  EXPECT_TRUE(heldByAnother(link));
}

}  // namespace
