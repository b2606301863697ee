/*
 * Appends a quoted JSON string in one pass over the bytes. ASCII is escaped or copied byte by
 * byte, while a byte from 0x80 up is first measured as a UTF-8 sequence and then copied whole or
 * replaced.
 */
#include "shared/json_string.h"

#include <cstddef>

namespace {

// The length of the well-formed UTF-8 sequence that starts at `at`, or 0. The second byte's
// range excludes overlong forms, surrogates and code points above U+10FFFF.
std::size_t utf8SequenceLength(std::string_view value, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(value[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // Only the second byte's limits depend on the lead: after 0xE0 it must be at least 0xA0, so E0
    // 80 80 is rejected as overlong.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // The length test comes first, so a sequence cut off by the end is refused before its missing
  // bytes are read.
  if (at + length > value.size() || byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  return length;
}

}  // namespace

void appendJsonString(std::string& text, std::string_view value) {
  static constexpr char kHex[] = "0123456789abcdef";
  text += '"';
  for (std::size_t at = 0; at < value.size();) {
    const auto c = static_cast<unsigned char>(value[at]);
    if (c >= 0x80) {
      const std::size_t length = utf8SequenceLength(value, at);
      if (length == 0) {
        text += "\\ufffd";
        // Moves on one byte only, so a valid character right after a bad byte is still kept.
        ++at;
      } else {
        text.append(value.substr(at, length));
        at += length;
      }
      continue;
    }
    ++at;
    switch (c) {
      case '"': text += "\\\""; break;
      case '\\': text += "\\\\"; break;
      case '\n': text += "\\n"; break;
      case '\r': text += "\\r"; break;
      case '\t': text += "\\t"; break;
      default:
        if (c < 0x20) {
          text += "\\u00";
          text += kHex[c >> 4];
          text += kHex[c & 0x0F];
        } else {
          text += static_cast<char>(c);
        }
    }
  }
  text += '"';
}
