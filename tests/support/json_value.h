/*
 * Parses by recursive descent: parseJson makes a Reader, whose document() calls read(), which
 * calls value(), which calls read() again for each member or item. The methods share one cursor,
 * and a fault returns nullopt through every level, so no partial tree comes out. A Reader serves
 * one text once; the tree owns its strings and may outlive that text.
 */
#pragma once

// A JSON text read into a tree, for tests that check what a tool wrote member by member: an
// object keeps its members in the order written, a number keeps its text. Strict: a text with
// anything but one value and blanks, or with a fault anywhere, is no JSON.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// kind tells which field is filled; the others stay empty, and a null fills none.
struct JsonValue {
  enum class Kind { null, boolean, number, string, array, object };
  Kind kind = Kind::null;
  std::string text;                                        // a string's value, a number's or boolean's text
  std::vector<JsonValue> items;                            // an array's
  std::vector<std::pair<std::string, JsonValue>> members;  // an object's, in order

  bool isNull() const { return kind == Kind::null; }
  // The member `key`; a null value when there is none.
  const JsonValue& operator[](std::string_view key) const {
    // Static, so the returned reference stays valid and a chain such as v["a"]["b"] ends in a null
    // instead of failing. A member written as null looks the same here; keys() tells them apart.
    static const JsonValue missing;
    // The parser keeps duplicate names, and the first one wins here.
    for (const auto& [name, value] : members)
      if (name == key) return value;
    return missing;
  }
  std::vector<std::string> keys() const {
    std::vector<std::string> names;
    for (const auto& member : members) names.push_back(member.first);
    return names;
  }
  // An array's items that are strings, by their values.
  std::vector<std::string> strings() const {
    // Other kinds are skipped, so the result can be shorter than items.
    std::vector<std::string> values;
    for (const JsonValue& item : items)
      if (item.kind == Kind::string) values.push_back(item.text);
    return values;
  }
  // A written -1 gives the same result as a value of another kind, so check kind where that
  // matters. The repr texts from hdf5Contents are JSON strings and give -1.0 too.
  double number() const { return kind == Kind::number ? std::stod(text) : -1.0; }
  // stoull stops at the first character that is no digit: "1.5" gives 1 and "2e3" gives 2.
  std::uint64_t integer() const { return kind == Kind::number ? std::stoull(text) : ~std::uint64_t{0}; }
};

namespace json_detail {

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  std::optional<JsonValue> document() {
    std::optional<JsonValue> value = read();
    blanks();
    // Text left after the value, as in "1 2", makes the whole document invalid.
    if (!value || at_ != text_.size()) return std::nullopt;
    return value;
  }

 private:
  void blanks() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
      ++at_;
  }
  // Blanks are skipped even when c is not found.
  bool take(char c) {
    blanks();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  // The cursor stays put on a mismatch, so alternatives can be tried in turn. What follows the
  // word is left to the caller: "nullx" fails at the x.
  bool word(std::string_view w) {
    if (text_.substr(at_, w.size()) != w) return false;
    at_ += w.size();
    return true;
  }
  // The lead byte carries the top bits and each further byte six more: 0xB5 becomes C2 B5, 0x20AC
  // becomes E2 82 AC.
  static void appendUtf8(std::string& out, unsigned code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | code >> 6);
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | code >> 12);
      out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | code >> 18);
      out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  std::optional<unsigned> hex4() {
    // Checked once for all four digits, so the loop reads within the text.
    if (at_ + 4 > text_.size()) return std::nullopt;
    unsigned code = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[at_++];
      code <<= 4;
      if (c >= '0' && c <= '9') code |= static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f') code |= static_cast<unsigned>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') code |= static_cast<unsigned>(c - 'A' + 10);
      else return std::nullopt;
    }
    return code;
  }
  std::optional<std::string> string() {
    if (!take('"')) return std::nullopt;
    std::string out;
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      if (c == '"') return out;
      // Without the cast, bytes from 0x80 up would be negative where char is signed, and UTF-8
      // text would be refused.
      if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ >= text_.size()) return std::nullopt;
      const char escaped = text_[at_++];
      switch (escaped) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          std::optional<unsigned> code = hex4();
          if (!code) return std::nullopt;
          // A high surrogate needs a low one right after it: D83D DE00 gives 0x10000 + (0x3D <<
          // 10) + 0x200 = 0x1F600. Python's json.dumps writes such pairs by default.
          if (*code >= 0xD800 && *code < 0xDC00) {
            if (!word("\\u")) return std::nullopt;
            const std::optional<unsigned> low = hex4();
            if (!low || *low < 0xDC00 || *low >= 0xE000) return std::nullopt;
            *code = 0x10000 + ((*code - 0xD800) << 10) + (*low - 0xDC00);
          } else if (*code >= 0xDC00 && *code < 0xE000) {
            // A low surrogate without a high one before it is no character.
            return std::nullopt;
          }
          appendUtf8(out, *code);
          break;
        }
        default: return std::nullopt;
      }
    }
    // The text ended before the closing quote.
    return std::nullopt;
  }
  std::optional<std::string> number() {
    const std::size_t start = at_;
    const auto digits = [&] {
      const std::size_t first = at_;
      while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
      return at_ > first;
    };
    if (at_ < text_.size() && text_[at_] == '-') ++at_;
    // A leading zero stands alone: "01" yields "0", and the 1 left over fails in the caller.
    if (at_ < text_.size() && text_[at_] == '0') {
      ++at_;
    } else if (!digits()) {
      return std::nullopt;
    }
    if (at_ < text_.size() && text_[at_] == '.') {
      ++at_;
      if (!digits()) return std::nullopt;
    }
    if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
      ++at_;
      if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
      if (!digits()) return std::nullopt;
    }
    // Kept as text, so no digits are lost to a conversion.
    return std::string(text_.substr(start, at_ - start));
  }
  std::optional<JsonValue> read() {
    // Bounds the recursion, and so the stack, at 64 values inside one another. The early return
    // leaves depth_ raised, which does not matter as the parse ends there.
    if (++depth_ > 64) return std::nullopt;
    blanks();
    std::optional<JsonValue> result = value();
    --depth_;
    return result;
  }
  std::optional<JsonValue> value() {
    JsonValue v;
    if (at_ >= text_.size()) return std::nullopt;
    const char c = text_[at_];
    if (c == '{') {
      v.kind = JsonValue::Kind::object;
      ++at_;
      // Tested first because the loop demands a member; for the same reason a comma before the
      // closing brace is refused.
      if (take('}')) return v;
      do {
        blanks();
        std::optional<std::string> name = string();
        if (!name || !take(':')) return std::nullopt;
        std::optional<JsonValue> member = read();
        if (!member) return std::nullopt;
        v.members.emplace_back(std::move(*name), std::move(*member));
      } while (take(','));
      if (!take('}')) return std::nullopt;
    } else if (c == '[') {
      v.kind = JsonValue::Kind::array;
      ++at_;
      if (take(']')) return v;
      do {
        std::optional<JsonValue> item = read();
        if (!item) return std::nullopt;
        v.items.push_back(std::move(*item));
      } while (take(','));
      if (!take(']')) return std::nullopt;
    } else if (c == '"') {
      std::optional<std::string> s = string();
      if (!s) return std::nullopt;
      v.kind = JsonValue::Kind::string;
      v.text = std::move(*s);
    } else if (word("null")) {
      v.kind = JsonValue::Kind::null;
    } else if (word("true") || word("false")) {
      v.kind = JsonValue::Kind::boolean;
      // The cursor is past the word, so its last two letters decide: "ue" for true, "se" for
      // false.
      v.text = text_[at_ - 1] == 'e' && text_[at_ - 2] == 'u' ? "true" : "false";
    } else {
      // Any other first character lands here, and number() refuses what is no digit or minus.
      std::optional<std::string> n = number();
      if (!n) return std::nullopt;
      v.kind = JsonValue::Kind::number;
      v.text = std::move(*n);
    }
    return v;
  }

  // A view only: the caller's text must live as long as the Reader.
  std::string_view text_;
  // Stays at or below text_.size(), which substr in word() relies on.
  std::size_t at_ = 0;
  int depth_ = 0;
};

}  // namespace json_detail

// The whole text as one value; none when it is not exactly one JSON value.
inline std::optional<JsonValue> parseJson(std::string_view text) { return json_detail::Reader(text).document(); }
