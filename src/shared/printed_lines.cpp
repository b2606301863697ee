#include "shared/printed_lines.h"

std::vector<std::string> printedLines(std::ostream& out, const std::string& text) {
  out << text << std::flush;
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    start = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}
