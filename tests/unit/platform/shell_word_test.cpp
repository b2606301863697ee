// A word for POSIX sh: what the shell makes of it is the text again, whatever the text holds,
// and a word the shell takes literally is printed as it is.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/shell_word.h"

namespace {

// What /bin/sh passes to a program for `word`.
std::string asTheShellReadsIt(const std::string& word) {
  std::FILE* shell = popen(("printf '%s' " + word).c_str(), "r");
  if (shell == nullptr) return "(popen failed)";
  std::string text;
  char chunk[256];
  for (std::size_t count; (count = std::fread(chunk, 1, sizeof chunk, shell)) > 0;) text.append(chunk, count);
  pclose(shell);
  return text;
}

TEST(ShellWord, ReadsBackAsTheTextThroughTheShell) {
  for (const std::string text :
       {"capture.capture_spool.bin", "my runs/take 1.csv", "it's", "''", "a'b'c", "\"quoted\"", "$HOME", "${PATH}",
        "`id`", "$(id)", "a\\b", "*", "?.csv", "[ab].csv", "~/x", "x;y", "a&b", "a|b", "<in>out", "(sub)", "{a,b}",
        "#comment", "!1", "tab\there", "line\nbreak", "-n", "%1", "x=y", "\xd0\xb7\xd0\xb0\xd0\xbf\xd0\xb8\xd1\x81\xd1\x8c 1.csv"}) {
    EXPECT_EQ(asTheShellReadsIt(platform::shellWord(text)), text) << platform::shellWord(text);
  }
}

TEST(ShellWord, QuotesOnlyWhatTheShellWouldChange) {
  EXPECT_EQ(platform::shellWord("runs/take-1.capture_spool.bin"), "runs/take-1.capture_spool.bin");
  EXPECT_EQ(platform::shellWord("/data/E502_run,2.csv"), "/data/E502_run,2.csv");
  EXPECT_EQ(platform::shellWord("my runs/take 1.csv"), "'my runs/take 1.csv'");
  EXPECT_EQ(platform::shellWord("it's"), "'it'\\''s'");
  EXPECT_EQ(platform::shellWord("$HOME"), "'$HOME'");
  EXPECT_EQ(platform::shellWord(""), "''");
}

}  // namespace
