// corvane-recover's reading of the run's record: the one number it needs, found only as a member
// of the record's own object, never in a string or a nested object; a record that is there but
// gives no usable rate is an error, no record is none.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "recover/recorded_frame_rate.h"
#include "support/scratch_dir.h"

namespace {

TEST(JsonMemberNumber, FindsTheTopLevelMemberOnly) {
  struct Case {
    const char* text;
    std::optional<double> number;
  };
  const Case cases[] = {
      {R"({"frameRateHz": 62500})", 62500},
      {"{\n  \"tool\": \"corvane\",\n  \"frameRateHz\": 2e+06,\n  \"adcRateHz\": 4e+06\n}\n", 2e6},
      {R"({"frameRateHz":44100.5,"x":1})", 44100.5},
      // Inside strings, as a word of the command line, and in a nested object it does not count.
      {R"({"commandLine": ["x\"frameRateHz\": 5", "{\"frameRateHz\": 6}"], "frameRateHz": 7})", 7},
      {R"({"files": [{"frameRateHz": 8}], "nested": {"frameRateHz": 9}})", std::nullopt},
      {R"({"frameRateHz": "62500"})", std::nullopt},
      {R"({"frameRateHz": null})", std::nullopt},
      {R"({"frameRateHz": 625 00})", std::nullopt},
      {R"({"frameRateHz": 62500)", std::nullopt},
      {R"({"frameRateHzX": 1, "xframeRateHz": 2})", std::nullopt},
      {"", std::nullopt},
      {R"({"frameRateHz)", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(jsonMemberNumber(c.text, "frameRateHz"), c.number) << c.text;
}

TEST(RecordedFrameRate, IsNoneWithoutARecordAndAnErrorWithAnUnusableOne) {
  const ScratchDir dir;
  EXPECT_EQ(recordedFrameRate(dir.file("none.run.json")), std::nullopt);
  std::ofstream(dir.file("good.run.json")) << "{\n  \"frameRateHz\": 62500,\n  \"adcRateHz\": 125000\n}\n";
  EXPECT_EQ(recordedFrameRate(dir.file("good.run.json")), 62500.0);
  std::filesystem::create_directory(dir.file("folder.run.json"));
  for (const char* text : {"", "{\"frameRateHz\": 0}", "{\"frameRateHz\": -5}", "{\"frameRateHz\": 1e999}",
                           "{\"adcRateHz\": 5}", "not json", "folder"}) {
    const std::string path = std::string(text) == "folder" ? dir.file("folder.run.json") : dir.file("bad.run.json");
    if (path != dir.file("folder.run.json")) std::ofstream(path, std::ios::trunc) << text;
    try {
      recordedFrameRate(path);
      ADD_FAILURE() << "accepted " << text;
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(std::string(error.what()), "No usable frameRateHz in the run's record " + path);
    }
  }
}

}  // namespace
