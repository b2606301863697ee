/*
 * Builds the live page from an embedded template and turns a script path into a reference the page
 * can load. The template is walked line by line, with marked lines kept or dropped by variant and
 * the URL mark replaced. The URL goes in as given, so callers pass it through dataScriptUrlFor
 * first.
 */
#include "packet_output/live_page.h"

#include <stdexcept>
#include <string_view>

#include "shared/held_file.h"

namespace {

#include "packet_output/live_page_text.inc"

constexpr std::string_view kUrlMark = "@dataScriptUrl@";
constexpr std::string_view kRssMark = "@rss";

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Characters that mean the same in a URL path and inside the page's single-quoted script
// string. Everything else is percent-encoded, so no path from the command line can end the
// string or the script element, and non-ASCII paths reach the browser as UTF-8 escapes.
bool keptInReference(char c) {
  if (isAsciiLetter(c) || (c >= '0' && c <= '9')) return true;
  // The quote, '%', '?' and '#' are absent: the last two would start a query or fragment, and a
  // bare '%' would read as an escape.
  return std::string_view("-._~/:!$&()*+,;=@").find(c) != std::string_view::npos;
}

}  // namespace

std::string dataScriptUrlFor(const std::string& data_script_path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string reference;
  reference.reserve(data_script_path.size() + 16);
  for (char c : data_script_path) {
    if (c == '\\') c = '/';
    if (keptInReference(c)) {
      reference += c;
    } else {
      // Through a signed char, a byte from 0x80 up would shift to a negative index into kHex. Byte
      // 0xC3 gives "%C3".
      const auto byte = static_cast<unsigned char>(c);
      reference += '%';
      reference += kHex[byte >> 4];
      reference += kHex[byte & 0x0F];
    }
  }
  if (reference.size() >= 2 && isAsciiLetter(reference[0]) && reference[1] == ':') reference.insert(0, "file:///");
  return reference;
}

std::string livePageText(const std::string& data_script_url, BuildVariant variant) {
  std::string page;
  std::string_view text(kLivePageText);
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    // The line keeps its newline, so the output needs none added, and a last line without one
    // still ends the loop.
    std::string_view line = text.substr(0, end == std::string_view::npos ? text.size() : end + 1);
    text.remove_prefix(line.size());
    if (line.starts_with(kRssMark)) {
      if (variant == BuildVariant::basic) continue;
      line.remove_prefix(kRssMark.size());
    }
    const std::size_t mark = line.find(kUrlMark);
    if (mark == std::string_view::npos) {
      page += line;
    } else {
      page += line.substr(0, mark);
      page += data_script_url;
      page += line.substr(mark + kUrlMark.size());
    }
  }
  return page;
}

void writeLivePage(const std::string& page_path, const std::string& data_script_url, BuildVariant variant) {
  HeldFile out(page_path, "Cannot open live HTML for writing: ");
  const std::string page = livePageText(data_script_url, variant);
  if (!out.rewrite(page.data(), page.size()) || !out.close())
    throw fileError("Cannot write live HTML: ", page_path, out.reason());
}
