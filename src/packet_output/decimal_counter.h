#pragma once

#include <array>
#include <bit>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>

// A frame index, or a time's whole seconds, kept as its decimal text and counted up in place,
// so that a row costs no division for it. The text, and the separator that follows it in the
// row, live in 64-bit words that are changed and copied whole: a wide copy of text just
// changed byte by byte stalls the processor, and a row writes four of these.
class DecimalCounter {
 public:
  // The most text write() gives (20 digits and the separator), and the most bytes it stores:
  // it copies whole words.
  static constexpr std::size_t kMaxChars = 21;
  static constexpr std::size_t kWriteRoom = 24;

  DecimalCounter(uint64_t value, char separator) : value_(value), separator_(separator) { render(); }

  // Writes the number and its separator. Copies whole words, so out needs kWriteRoom bytes of
  // room; only the length counts.
  char* write(char* out) const {
    std::memcpy(out, &words_[0], 8);
    if (length_ >= 8) std::memcpy(out + 8, &words_[1], 8);
    if (length_ >= 16) std::memcpy(out + 16, &words_[2], 8);
    return out + length_ + 1;
  }

  void increment() {
    ++value_;
    uint64_t& word = words_[last_word_];
    if ((word & last_mask_) != last_nine_) {
      word += last_one_;
    } else {
      carry();  // one row in ten
    }
  }

 private:
  // The trailing nines turn to zeros and the digit before them goes up; only a number of
  // nines alone grows by a digit and is written anew.
  void carry() {
    std::array<char, sizeof words_> text;
    std::memcpy(text.data(), words_.data(), sizeof words_);
    std::size_t i = length_;
    while (i > 0 && text[i - 1] == '9') text[--i] = '0';
    if (i == 0) {
      render();
      return;
    }
    ++text[i - 1];
    std::memcpy(words_.data(), text.data(), sizeof words_);
  }

  void render() {
    std::array<char, sizeof words_> text{};
    length_ = static_cast<std::size_t>(std::to_chars(text.data(), text.data() + text.size(), value_).ptr - text.data());
    text[length_] = separator_;
    std::memcpy(words_.data(), text.data(), sizeof words_);
    const std::size_t last = length_ - 1;
    last_word_ = last / 8;
    const auto shift = static_cast<unsigned>(8 * (std::endian::native == std::endian::little ? last % 8 : 7 - last % 8));
    last_mask_ = uint64_t{0xff} << shift;
    last_nine_ = uint64_t{'9'} << shift;
    last_one_ = uint64_t{1} << shift;
  }

  uint64_t value_;
  char separator_;
  std::array<uint64_t, kWriteRoom / 8> words_{};  // the 20 digits of any u64, the separator, room to spare
  std::size_t length_ = 0;
  // Where the last digit is: its word, its bits there, a '9' and a one in its place.
  std::size_t last_word_ = 0;
  uint64_t last_mask_ = 0;
  uint64_t last_nine_ = 0;
  uint64_t last_one_ = 0;
};
