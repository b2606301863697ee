// The file layer under every output: exactly the bytes given, whatever was in the file before,
// no room kept past the end once closed, only regular files, holds that refuse a second run,
// removal that never takes another file, and every failure reported with the system's words.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>

#include "platform/output_file.h"
#include "support/file_size_limit.h"
#include "support/scratch_dir.h"

namespace {

using Mode = platform::OutputFile::Mode;
using Refusal = platform::OutputFile::Refusal;

constexpr Mode kModes[] = {Mode::replace, Mode::append, Mode::exclusive, Mode::overwrite};

const char* modeName(Mode mode) {
  switch (mode) {
    case Mode::replace:
      return "replace";
    case Mode::append:
      return "append";
    case Mode::exclusive:
      return "exclusive";
    case Mode::overwrite:
      return "overwrite";
  }
  return "?";
}

void writeText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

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

// A full disk, in every mode: the write fails with the system's words, nothing later is
// written even once there is room again, and sync and close say so too.
TEST(OutputFile, ReportsFailures) {
  const ScratchDir dir;
  for (const Mode mode : kModes) {
    SCOPED_TRACE(modeName(mode));
    const std::string path = dir.file(std::string(modeName(mode)) + ".csv");
    platform::OutputFile file(path, mode);
    ASSERT_TRUE(file.isOpen());
    EXPECT_EQ(file.reason(), "");
    {
      const FileSizeLimit limit(10);
      ASSERT_TRUE(limit.set());
      EXPECT_FALSE(file.write("0123456789abcdef", 16));
    }
    EXPECT_EQ(file.reason(), "File too large");
    EXPECT_FALSE(file.write("row\n", 4));
    EXPECT_FALSE(file.sync());
    EXPECT_FALSE(file.close());
    EXPECT_EQ(readText(path), "0123456789");
  }
}

// HDF5's file: written where it says, out of order and over itself, read back as written with
// zeros in the gaps and past the end, in every mode it may be held in, emptied of any earlier
// text first; room reserved on the way is given back.
TEST(OutputFile, WritesAndReadsByPosition) {
  const ScratchDir dir;
  const std::string big(9u << 20, 'b');
  for (const Mode mode : {Mode::replace, Mode::exclusive, Mode::overwrite}) {
    for (const std::string& before : {std::string(), std::string(40u << 20, 'x')}) {
      SCOPED_TRACE(std::string(modeName(mode)) + " over " + std::to_string(before.size()) + " bytes");
      const std::string path = dir.file("out.h5");
      writeText(path, before);
      platform::OutputFile file(path, mode);
      ASSERT_TRUE(file.isOpen());
      ASSERT_TRUE(file.truncate());
      ASSERT_TRUE(file.writeAt(5u << 20, big.data(), big.size()));
      ASSERT_TRUE(file.writeAt(2, "head", 4));
      ASSERT_TRUE(file.writeAt(4, "AD", 2));
      EXPECT_EQ(file.size(), (5u << 20) + big.size());

      std::string expected((5u << 20) + big.size(), '\0');
      expected.replace(2, 4, "heAD");
      expected.replace(5u << 20, big.size(), big);
      std::string read(12, '?');
      ASSERT_TRUE(file.readAt(0, read.data(), read.size()));
      EXPECT_EQ(read, expected.substr(0, 12));
      ASSERT_TRUE(file.readAt(expected.size() - 2, read.data(), read.size()));
      EXPECT_EQ(read, std::string("bb") + std::string(10, '\0'));

      // Lengthened past the furthest write, then read past the new end: zeros, not old text.
      ASSERT_TRUE(file.resize(expected.size() + 100));
      EXPECT_EQ(file.size(), expected.size() + 100);
      expected.append(100, '\0');
      ASSERT_TRUE(file.readAt(expected.size() - 4, read.data(), read.size()));
      EXPECT_EQ(read, std::string(12, '\0'));
      ASSERT_TRUE(file.close());
      EXPECT_TRUE(readText(path) == expected);
      struct stat info {};
      ASSERT_EQ(stat(path.c_str(), &info), 0);
      EXPECT_LE(static_cast<long long>(info.st_blocks) * 512,
                static_cast<long long>(info.st_size) + 2 * static_cast<long long>(info.st_blksize));
    }
  }

  // Cut short: what lay past the new end is gone from the file and from what it reads.
  const std::string path = dir.file("cut.h5");
  platform::OutputFile file(path);
  ASSERT_TRUE(file.writeAt(0, "0123456789", 10));
  ASSERT_TRUE(file.resize(4));
  std::string read(6, '?');
  ASSERT_TRUE(file.readAt(2, read.data(), read.size()));
  EXPECT_EQ(read, std::string("23") + std::string(4, '\0'));
  ASSERT_TRUE(file.close());
  EXPECT_EQ(readText(path), "0123");
}

// A positional write past a full disk fails with the system's words, and so does every later
// write and resize, so that nothing after it changes the file; what was written still reads.
TEST(OutputFile, KeepsTheFirstFailureOfAPositionalWrite) {
  const ScratchDir dir;
  const std::string path = dir.file("out.h5");
  platform::OutputFile file(path);
  ASSERT_TRUE(file.writeAt(0, "01234", 5));
  {
    const FileSizeLimit limit(10);
    ASSERT_TRUE(limit.set());
    EXPECT_FALSE(file.writeAt(8, "abcdef", 6));
  }
  EXPECT_EQ(file.reason(), "File too large");
  char read[5] = {};
  EXPECT_TRUE(file.readAt(0, read, sizeof read));
  EXPECT_EQ(std::string(read, sizeof read), "01234");
  EXPECT_FALSE(file.writeAt(0, "x", 1));
  EXPECT_FALSE(file.resize(0));
  EXPECT_FALSE(file.close());
  EXPECT_EQ(readText(path).substr(0, 5), "01234");
}

// Whatever stands at the path that is no regular file is refused, in every mode and by a reader,
// without being opened in a way that waits for a peer (a FIFO without one) or without changing
// it; a folder that is missing is the system's refusal, in its words.
TEST(OutputFile, RefusesWhatIsNoRegularFile) {
  const ScratchDir dir;
  const std::string folder = dir.file("folder.csv");
  std::filesystem::create_directory(folder);
  const std::string fifo = dir.file("fifo.csv");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string link_to_full = dir.file("full.csv");
  std::filesystem::create_symlink("/dev/full", link_to_full);
  const std::string below_a_file = dir.file("plain/out.csv");
  writeText(dir.file("plain"), "a file");
  struct Case {
    const char* name;
    std::string path;
    Refusal refusal;
    const char* reason;
  };
  const Case cases[] = {
      {"folder", folder, Refusal::not_regular, ""},
      {"FIFO without a reader", fifo, Refusal::not_regular, ""},
      {"device", "/dev/null", Refusal::not_regular, ""},
      {"link to a full device", link_to_full, Refusal::not_regular, ""},
      {"missing folder", dir.file("missing/out.csv"), Refusal::failed, "No such file or directory"},
      {"below a file", below_a_file, Refusal::failed, "Not a directory"},
  };
  struct Outcome {
    bool open;
    Refusal refusal;
    std::string reason;
  };
  // On a thread: one that waits on the FIFO is let go from the other end, and the test fails
  // instead of hanging.
  const auto withoutWaiting = [&fifo](auto open) {
    std::future<Outcome> outcome = std::async(std::launch::async, open);
    if (outcome.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      ADD_FAILURE() << "the open waits for a peer";
      const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
      const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      outcome.wait();
      ::close(reader);
      ::close(writer);
    }
    return outcome.get();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const Mode mode : kModes) {
      SCOPED_TRACE(modeName(mode));
      const Outcome out = withoutWaiting([&] {
        const platform::OutputFile file(c.path, mode);
        return Outcome{file.isOpen(), file.refusal(), file.reason()};
      });
      EXPECT_FALSE(out.open);
      EXPECT_EQ(out.refusal, c.refusal);
      EXPECT_EQ(out.reason, c.reason);
    }
    const Outcome in = withoutWaiting([&] {
      const platform::InputHold hold(c.path);
      return Outcome{hold.isOpen(), hold.refusal(), hold.reason()};
    });
    EXPECT_FALSE(in.open) << "reader";
    EXPECT_EQ(in.refusal, c.refusal) << "reader";
    EXPECT_EQ(in.reason, c.reason) << "reader";
  }
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
  EXPECT_TRUE(std::filesystem::is_symlink(link_to_full));
  EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));
  EXPECT_EQ(readText(dir.file("plain")), "a file");
}

// A link that another user planted could aim a run's output at any file of the user who runs
// it: refused, unless the folder's owner owns it too. A link of one's own is followed.
TEST(OutputFile, RefusesALinkOfAnotherUser) {
  const ScratchDir dir;
  const std::string target = dir.file("target.csv");
  writeText(target, "theirs");
  const std::string own = dir.file("own.csv");
  std::filesystem::create_symlink(target, own);
  {
    platform::OutputFile file(own, Mode::exclusive);
    EXPECT_TRUE(file.isOpen());
  }
  const std::string foreign = dir.file("foreign.csv");
  std::filesystem::create_symlink(target, foreign);
  if (lchown(foreign.c_str(), geteuid() + 1, static_cast<gid_t>(-1)) != 0)
    GTEST_SKIP() << "giving a link to another user needs root";
  for (const Mode mode : kModes) {
    SCOPED_TRACE(modeName(mode));
    const platform::OutputFile file(foreign, mode);
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(file.refusal(), Refusal::foreign_link);
  }
  EXPECT_EQ(readText(target), "theirs");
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

// A held file whose whole text is written again and again (the live files): each rewrite
// leaves exactly the new text, shorter or longer, in the same file.
TEST(OutputFile, RewriteLeavesExactlyTheNewTextInTheHeldFile) {
  const ScratchDir dir;
  const std::string path = dir.file("live_plot.json");
  writeText(path, std::string(100000, 'x'));
  struct stat old_info {};
  ASSERT_EQ(stat(path.c_str(), &old_info), 0);
  platform::OutputFile file(path, Mode::exclusive);
  ASSERT_TRUE(file.isOpen());
  for (const std::string& text : {std::string(5000, 'a'), std::string("short"), std::string(),
                                  std::string("longer than short"), std::string("tiny")}) {
    ASSERT_TRUE(file.rewrite(text.data(), text.size()));
    EXPECT_EQ(readText(path), text);
    EXPECT_EQ(file.size(), text.size());
  }
  ASSERT_TRUE(file.close());
  EXPECT_EQ(readText(path), "tiny");
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_ino, old_info.st_ino);
}

// A run that fails before it writes an output leaves the folder as it found it: what it
// created and never wrote goes when the file does, in every mode; what it wrote, or found
// there, stays.
TEST(OutputFile, EndsRemovingOnlyAFileItCreatedAndNeverWrote) {
  const ScratchDir dir;
  for (const Mode mode : kModes) {
    SCOPED_TRACE(modeName(mode));
    const std::string fresh = dir.file("fresh.csv");
    { const platform::OutputFile file(fresh, mode); }
    EXPECT_FALSE(std::filesystem::exists(fresh));

    {
      platform::OutputFile file(fresh, mode);
      ASSERT_TRUE(file.write("row\n", 4));
    }
    EXPECT_EQ(readText(fresh), "row\n");
    std::filesystem::remove(fresh);

    const std::string earlier = dir.file("earlier.csv");
    writeText(earlier, "an earlier run's rows\n");
    {
      const platform::OutputFile file(earlier, mode);
      EXPECT_FALSE(file.created());
    }
    // Emptied by replace, and by an overwrite with nothing, as those modes say, but not removed.
    const bool emptied = mode == Mode::replace || mode == Mode::overwrite;
    EXPECT_EQ(readText(earlier), emptied ? "" : "an earlier run's rows\n");
    EXPECT_TRUE(std::filesystem::exists(earlier));
  }
}

// A file whose text counts only once committed: when it goes uncommitted, what this run created
// or emptied is removed, and what it found is cut back to that, also after a failed write; a
// committed file stays as written.
TEST(OutputFile, DiscardsWhatWasNeverCommitted) {
  struct Case {
    const char* name;
    const char* before;  // nullptr: no file
    bool empty_it;       // truncate() before writing
    const char* text;    // written after the open
    bool fail_write;     // a file size limit cuts the text short
    bool commit;
    const char* after;   // nullptr: removed
    bool at_start = false;  // the text written by position at the file's start
  };
  const Case cases[] = {
      {"created, nothing written", nullptr, false, "", false, false, nullptr},
      {"created and written", nullptr, false, "rows\n", false, false, nullptr},
      {"created, written and committed", nullptr, false, "rows\n", false, true, "rows\n"},
      {"found empty and written", "", false, "rows\n", false, false, ""},
      {"found empty, written past a full disk", "", false, "rows and more rows\n", true, false, ""},
      {"earlier text, appended to", "header\n", false, "record\n", false, false, "header\n"},
      {"earlier text, appended past a full disk", "header\n", false, "a longer record\n", true, false, "header\n"},
      {"earlier text, appended and committed", "header\n", false, "record\n", false, true, "header\nrecord\n"},
      {"earlier text, emptied", "earlier rows\n", true, "", false, false, nullptr},
      {"earlier text, emptied and written", "earlier rows\n", true, "rows\n", false, false, nullptr},
      {"earlier text, nothing written", "earlier rows\n", false, "", false, false, "earlier rows\n"},
      {"earlier text, written over by position", "earlier rows\n", false, "rows\n", false, false, nullptr, true},
      {"created, written by position", nullptr, false, "rows\n", false, false, nullptr, true},
      {"created, written by position and committed", nullptr, false, "rows\n", false, true, "rows\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScratchDir dir;
    const std::string path = dir.file("out.csv");
    if (c.before != nullptr) writeText(path, c.before);
    {
      platform::OutputFile file(path, Mode::exclusive);
      ASSERT_TRUE(file.isOpen());
      file.discardUnlessCommitted();
      if (c.empty_it) {
        ASSERT_TRUE(file.truncate());
      }
      const std::string text = c.text;
      if (c.fail_write) {
        const FileSizeLimit limit(10);
        ASSERT_TRUE(limit.set());
        EXPECT_FALSE(file.write(text.data(), text.size()));
      } else if (c.at_start) {
        ASSERT_TRUE(file.writeAt(0, text.data(), text.size()));
      } else if (!text.empty()) {
        ASSERT_TRUE(file.write(text.data(), text.size()));
      }
      if (c.commit) file.commit();
    }
    EXPECT_EQ(std::filesystem::exists(path), c.after != nullptr);
    if (c.after != nullptr) {
      EXPECT_EQ(readText(path), c.after);
    }
  }
}

// The name is looked at again before the file goes: a file that took the held one's place is
// another's and stays, and so does the held file under its new name, or behind a link.
TEST(OutputFile, StillNamedAndRemoveFollowTheHeldFileNotItsName) {
  const ScratchDir dir;
  const std::string path = dir.file("capture.csv");
  const std::string aside = dir.file("aside.csv");
  struct Case {
    const char* name;
    void (*change)(const std::string& path, const std::string& aside);
    bool still_named;
    const char* at_path;   // what the path holds after remove(); nullptr: nothing
    const char* at_aside;  // the same for the other name
  };
  const Case cases[] = {
      {"unchanged", [](const std::string&, const std::string&) {}, true, nullptr, nullptr},
      {"renamed", [](const std::string& p, const std::string& a) { std::filesystem::rename(p, a); }, false, nullptr,
       "held"},
      {"renamed and replaced",
       [](const std::string& p, const std::string& a) {
         std::filesystem::rename(p, a);
         writeText(p, "another's");
       },
       false, "another's", "held"},
      {"deleted", [](const std::string& p, const std::string&) { std::filesystem::remove(p); }, false, nullptr,
       nullptr},
      // The link stays, as a user's own link to another disk should; the text it leads to goes.
      {"a link to it in its place",
       [](const std::string& p, const std::string& a) {
         std::filesystem::rename(p, a);
         std::filesystem::create_symlink(a, p);
       },
       true, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(path);
    std::filesystem::remove(aside);
    platform::OutputFile file(path, Mode::exclusive);
    ASSERT_TRUE(file.isOpen());
    ASSERT_TRUE(file.write("held", 4));
    EXPECT_TRUE(file.stillNamed());
    c.change(path, aside);
    EXPECT_EQ(file.stillNamed(), c.still_named);
    EXPECT_EQ(file.remove(), c.at_path == nullptr && c.at_aside == nullptr && c.still_named);
    EXPECT_FALSE(file.isOpen());
    EXPECT_FALSE(file.stillNamed());
    for (const auto& [name, expected] : {std::pair{path, c.at_path}, std::pair{aside, c.at_aside}}) {
      if (expected == nullptr) {
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(name))) << name;
      } else {
        EXPECT_EQ(readText(name), expected) << name;
      }
    }
  }
}

// A reader's hold and a writer's refuse each other, so that a conversion never reads a spool
// that a run still writes, and a run never takes a spool under conversion.
TEST(OutputFile, ReaderAndWriterHoldsRefuseEachOther) {
  const ScratchDir dir;
  const std::string path = dir.file("spool.bin");
  writeText(path, "records");
  {
    const platform::OutputFile writer(path, Mode::exclusive);
    ASSERT_TRUE(writer.isOpen());
    const platform::InputHold reader(path);
    EXPECT_FALSE(reader.isOpen());
    EXPECT_EQ(reader.refusal(), Refusal::in_use);
  }
  const platform::InputHold reader(path);
  ASSERT_TRUE(reader.isOpen());
  const platform::InputHold second_reader(path);
  EXPECT_TRUE(second_reader.isOpen());
  const platform::OutputFile writer(path, Mode::exclusive);
  EXPECT_FALSE(writer.isOpen());
  EXPECT_TRUE(writer.inUse());
  EXPECT_EQ(readText(path), "records");
}

}  // namespace
