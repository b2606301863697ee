// A word for cmd, pasted into a command line that cmd runs: the program it starts gets the
// text again as its argument. Run under Wine, whose cmd and C runtime parse as Windows does.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/shell_word.h"

namespace {

// print_argument.exe beside this test.
std::string printArgumentPath() {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string text(path, length);
  return text.substr(0, text.find_last_of('\\') + 1) + "print_argument.exe";
}

// What the program started by `cmd /c` gets for `word`. The quotes around the whole command
// are the ones cmd /c takes off a command that begins with a quote.
std::string asCmdPassesIt(const std::string& word) {
  std::string command = platform::shellWord(printArgumentPath());
  command.insert(0, 1, '"').append(" ").append(word).append("\"");
  std::FILE* cmd = _popen(command.c_str(), "rb");
  if (cmd == nullptr) return "(_popen failed)";
  std::string text;
  char chunk[256];
  for (std::size_t count; (count = std::fread(chunk, 1, sizeof chunk, cmd)) > 0;) text.append(chunk, count);
  _pclose(cmd);
  return text;
}

// Every character a Windows path may hold; cmd's %NAME% of a set variable is left out, as no
// quoting keeps cmd from expanding it.
TEST(ShellWord, ReadsBackAsTheTextThroughCmd) {
  for (const std::string text :
       {"capture.capture_spool.bin", "C:\\runs\\take-1.csv", "C:\\my runs\\take 1.csv", "a&b", "a|b", "<in>out",
        "(sub)", "^caret", "semi;colon", "comma,x", "eq=x", "it's", "100%", "!x!", "tab\there", "my dir\\",
        "two\\\\", "quo\"te", "back\\\"slash"}) {
    EXPECT_EQ(asCmdPassesIt(platform::shellWord(text)), text) << platform::shellWord(text);
  }
}

TEST(ShellWord, QuotesOnlyWhatCmdWouldChange) {
  EXPECT_EQ(platform::shellWord("C:\\runs\\take-1.capture_spool.bin"), "C:\\runs\\take-1.capture_spool.bin");
  EXPECT_EQ(platform::shellWord("C:\\my runs\\take 1.csv"), "\"C:\\my runs\\take 1.csv\"");
  EXPECT_EQ(platform::shellWord("my dir\\"), "\"my dir\\\\\"");
  EXPECT_EQ(platform::shellWord(""), "\"\"");
}

}  // namespace
