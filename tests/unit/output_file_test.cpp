// The writer of the final CSV: exactly the bytes given, whatever was in the file before, no
// room kept past the end once closed, and every failure reported.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>

#include "platform/output_file.h"
#include "unit/scratch_dir.h"

namespace {

// Pieces of odd sizes that cross several reservations, one larger than a reservation itself.
std::string writePieces(platform::OutputFile& file) {
  std::string all;
  for (const std::size_t size : {1u, 4095u, 262144u, 3u << 20, 9u << 20, 12345u}) {
    std::string piece(size, '\0');
    for (std::size_t i = 0; i < size; ++i) piece[i] = static_cast<char>('a' + (all.size() + i) % 26);
    EXPECT_TRUE(file.write(piece.data(), piece.size()));
    all += piece;
  }
  return all;
}

TEST(OutputFile, HoldsExactlyWhatWasWrittenAndNoRoomBeyond) {
  for (const char* before : {"", "an older and longer text than nothing\n"}) {
    const ScratchDir dir;
    const std::string path = dir.file("out.csv");
    if (*before != '\0') std::ofstream(path, std::ios::binary) << before;
    platform::OutputFile file(path);
    ASSERT_TRUE(file.isOpen());
    const std::string written = writePieces(file);
    ASSERT_TRUE(file.close());
    EXPECT_TRUE(readText(path) == written) << "file held: " << before;

    // What was reserved past the end is given back: the blocks cover the size and at most
    // one more file-system block.
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(static_cast<std::size_t>(info.st_size), written.size());
    EXPECT_LE(static_cast<long long>(info.st_blocks) * 512,
              static_cast<long long>(info.st_size) + 2 * static_cast<long long>(info.st_blksize));
  }
}

// The spool's records: each appended after what is there, with its exact room reserved first.
TEST(OutputFile, AppendsAfterWhatIsThere) {
  const ScratchDir dir;
  const std::string path = dir.file("spool.bin");
  std::string expected = "an earlier record\n";
  std::ofstream(path, std::ios::binary) << expected;
  for (int record = 0; record < 3; ++record) {
    platform::OutputFile file(path, platform::OutputFile::Mode::append);
    ASSERT_TRUE(file.isOpen());
    const std::string body(1000000 + static_cast<std::size_t>(record), static_cast<char>('a' + record));
    file.reserve(body.size());
    ASSERT_TRUE(file.write(body.data(), 600000));
    ASSERT_TRUE(file.write(body.data() + 600000, body.size() - 600000));
    ASSERT_TRUE(file.close());
    expected += body;
  }
  EXPECT_TRUE(readText(path) == expected);
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_LE(static_cast<long long>(info.st_blocks) * 512,
            static_cast<long long>(info.st_size) + 2 * static_cast<long long>(info.st_blksize));
}

TEST(OutputFile, ReportsFailures) {
  const ScratchDir dir;
  EXPECT_FALSE(platform::OutputFile(dir.file("")).isOpen()) << "a folder is no file";
  EXPECT_FALSE(platform::OutputFile(dir.file("missing/out.csv")).isOpen());

  // A full disk: the write fails, nothing later is attempted, and close says so too.
  platform::OutputFile full("/dev/full");
  ASSERT_TRUE(full.isOpen());
  EXPECT_FALSE(full.write("row\n", 4));
  EXPECT_FALSE(full.write("row\n", 4));
  EXPECT_FALSE(full.close());
}

// The hold a run keeps on its own files: a second holder is refused as "in use" and changes
// nothing; the first keeps writing; once it closes the file can be taken again.
TEST(OutputFile, ExclusiveHolderRefusesASecondAndKeepsTheText) {
  const ScratchDir dir;
  const std::string path = dir.file("spool.bin");
  std::ofstream(path, std::ios::binary) << "kept";
  {
    platform::OutputFile first(path, platform::OutputFile::Mode::exclusive);
    ASSERT_TRUE(first.isOpen());
    EXPECT_FALSE(first.created());
    EXPECT_EQ(first.size(), 4u);
    platform::OutputFile second(path, platform::OutputFile::Mode::exclusive);
    EXPECT_FALSE(second.isOpen());
    EXPECT_TRUE(second.inUse());
    ASSERT_TRUE(first.write("+more", 5));
    ASSERT_TRUE(first.sync());
    EXPECT_EQ(readText(path), "kept+more");
    ASSERT_TRUE(first.truncate());
    ASSERT_TRUE(first.write("new", 3));
    ASSERT_TRUE(first.close());
  }
  EXPECT_EQ(readText(path), "new");
  platform::OutputFile again(path, platform::OutputFile::Mode::exclusive);
  EXPECT_TRUE(again.isOpen());

  platform::OutputFile fresh(dir.file("fresh.csv"), platform::OutputFile::Mode::exclusive);
  EXPECT_TRUE(fresh.isOpen());
  EXPECT_TRUE(fresh.created());
  platform::OutputFile missing_folder(dir.file("missing/out.csv"), platform::OutputFile::Mode::exclusive);
  EXPECT_FALSE(missing_folder.isOpen());
  EXPECT_FALSE(missing_folder.inUse());
}

// The live files and the final SVG: the new text over the old, in the same file (a reader that
// has it open keeps reading that one), cut where the old text was longer.
TEST(OutputFile, OverwriteLeavesExactlyTheNewTextInTheSameFile) {
  const ScratchDir dir;
  const std::string path = dir.file("live_plot.json");
  const std::string text = "{\n  \"status\": \"packet\"\n}\n";
  for (const std::string& before : {std::string(), std::string(5, 'x'), std::string(text.size(), 'x'),
                                    std::string(100000, 'x')}) {
    std::ofstream(path, std::ios::binary) << before;
    struct stat old_info {};
    ASSERT_EQ(stat(path.c_str(), &old_info), 0);
    platform::OutputFile file(path, platform::OutputFile::Mode::overwrite);
    ASSERT_TRUE(file.isOpen());
    EXPECT_FALSE(file.created());
    ASSERT_TRUE(file.write(text.data(), 10));
    ASSERT_TRUE(file.write(text.data() + 10, text.size() - 10));
    ASSERT_TRUE(file.close());
    EXPECT_EQ(readText(path), text) << "over " << before.size() << " bytes";
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_ino, old_info.st_ino) << "over " << before.size() << " bytes";
  }

  platform::OutputFile fresh(dir.file("fresh.svg"), platform::OutputFile::Mode::overwrite);
  ASSERT_TRUE(fresh.isOpen());
  EXPECT_TRUE(fresh.created());
  ASSERT_TRUE(fresh.write("<svg/>", 6));
  ASSERT_TRUE(fresh.close());
  EXPECT_EQ(readText(dir.file("fresh.svg")), "<svg/>");
}

// A device has no length to cut, and a full one is told at the write and at close.
TEST(OutputFile, OverwriteOfADevice) {
  platform::OutputFile null("/dev/null", platform::OutputFile::Mode::overwrite);
  ASSERT_TRUE(null.isOpen());
  EXPECT_TRUE(null.write("text", 4));
  EXPECT_TRUE(null.close());

  platform::OutputFile full("/dev/full", platform::OutputFile::Mode::overwrite);
  ASSERT_TRUE(full.isOpen());
  EXPECT_FALSE(full.write("text", 4));
  EXPECT_FALSE(full.close());

  const ScratchDir dir;
  const platform::OutputFile missing(dir.file("missing/live_plot.json"), platform::OutputFile::Mode::overwrite);
  EXPECT_FALSE(missing.isOpen());
}

TEST(OutputFile, CanWriteFileLooksWithoutTouching) {
  const ScratchDir dir;
  const std::string existing = dir.file("old.svg");
  std::ofstream(existing, std::ios::binary) << "<svg/>";
  EXPECT_TRUE(platform::canWriteFile(existing));
  EXPECT_EQ(readText(existing), "<svg/>");
  EXPECT_TRUE(platform::canWriteFile(dir.file("new.svg")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("new.svg")));
  EXPECT_FALSE(platform::canWriteFile(dir.file("no_such_folder/a.svg")));
  EXPECT_FALSE(platform::canWriteFile(dir.file("")));
  EXPECT_FALSE(platform::canWriteFile("")) << "no name is no file, not the working folder";
  EXPECT_FALSE(platform::canWriteFile(existing + "/a.svg")) << "a file is no folder";
}

}  // namespace
