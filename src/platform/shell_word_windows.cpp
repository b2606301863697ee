#include "platform/shell_word.h"

namespace platform {

namespace {

bool takenLiterally(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || byte >= 0x80 ||
         std::string_view("_-./:\\+@").find(c) != std::string_view::npos;
}

}  // namespace

// Between double quotes cmd passes & | < > ^ ( ) and blanks on; a program's runtime then
// takes a quote after backslashes as 2n backslashes and a literal quote when preceded by
// 2n+1, so backslashes are doubled only before a quote, the closing one included. cmd still
// expands %NAME% of a variable that is set, which no quoting prevents.
std::string shellWord(std::string_view text) {
  bool plain = !text.empty();
  for (char c : text) plain = plain && takenLiterally(c);
  if (plain) return std::string(text);
  std::string word = "\"";
  std::size_t backslashes = 0;
  for (char c : text) {
    if (c == '\\') {
      ++backslashes;
    } else {
      if (c == '"') word.append(backslashes + 1, '\\');
      backslashes = 0;
    }
    word += c;
  }
  word.append(backslashes, '\\');
  return word + "\"";
}

}  // namespace platform
