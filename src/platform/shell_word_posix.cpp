#include "platform/shell_word.h"

namespace platform {

namespace {

// Bytes of UTF-8 beyond ASCII are ordinary characters to the shell.
bool takenLiterally(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || byte >= 0x80 ||
         std::string_view("_-./:,+@").find(c) != std::string_view::npos;
}

}  // namespace

// Between single quotes every character is literal; a quote itself ends them, is escaped, and
// opens them again.
std::string shellWord(std::string_view text) {
  bool plain = !text.empty();
  for (char c : text) plain = plain && takenLiterally(c);
  if (plain) return std::string(text);
  std::string word = "'";
  for (char c : text) {
    if (c == '\'') {
      word += "'\\''";
    } else {
      word += c;
    }
  }
  return word + "'";
}

}  // namespace platform
