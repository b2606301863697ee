// Two outputs of one run that lead to one file, by any spelling or link, are refused before
// anything is written; distinct files pass.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <vector>

#include "shared/distinct_outputs.h"
#include "support/scratch_dir.h"

namespace {

std::string refusal(const std::vector<NamedOutput>& outputs) {
  try {
    requireDistinctOutputs(outputs);
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "";
}

TEST(DistinctOutputs, SpellingsAndLinksOfOneFileAreRefused) {
  const ScratchDir dir;
  const std::string csv = dir.file("same.out");
  std::ofstream(csv) << "x";
  std::filesystem::create_directory(dir.file("sub"));
  std::filesystem::create_symlink(csv, dir.file("soft.out"));
  std::filesystem::create_hard_link(csv, dir.file("hard.out"));
  std::filesystem::create_directory_symlink(dir.file("sub"), dir.file("sublink"));
  const struct {
    std::string other;
  } cases[] = {{csv}, {dir.file("sub/../same.out")}, {dir.file("./same.out")}, {dir.file("soft.out")},
               {dir.file("hard.out")}};
  for (const auto& c : cases)
    EXPECT_EQ(refusal({{"csv:", csv}, {"live_html:", dir.file("page.html")}, {"svg:", c.other}}),
              "Output paths must differ: csv: and svg: name the same file " + c.other);
  // A link to a file not there yet, which writing through the link would create.
  std::filesystem::create_symlink(dir.file("later.csv"), dir.file("dangling.svg"));
  EXPECT_EQ(refusal({{"csv:", dir.file("later.csv")}, {"svg:", dir.file("dangling.svg")}}),
            "Output paths must differ: csv: and svg: name the same file " + dir.file("dangling.svg"));
  // Neither exists yet, one reached through a linked folder.
  EXPECT_EQ(refusal({{"csv:", dir.file("sub/new.csv")}, {"spool", dir.file("sublink/new.csv")}}),
            "Output paths must differ: csv: and spool name the same file " + dir.file("sublink/new.csv"));
}

TEST(DistinctOutputs, DistinctFilesPass) {
  const ScratchDir dir;
  EXPECT_EQ(refusal({{"csv:", dir.file("a.csv")}, {"svg:", dir.file("a.svg")}, {"spool", dir.file("a.csv.bin")},
                     {"live_json:", "relative.json"}}),
            "");
}

}  // namespace
