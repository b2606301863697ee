// The text of every writer goes through these pieces: whatever mix of bounded items and stream
// output it was written with, the sink gets the same bytes, in whole pieces but the last.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "shared/chunked_writer.h"

namespace {

struct Sink {
  std::vector<std::size_t> sizes;
  std::string text;
  ChunkedWriter::Sink get() {
    return [this](const char* data, std::size_t size) {
      sizes.push_back(size);
      text.append(data, size);
    };
  }
};

// Item i: its number and a line feed, written into the room with a few bytes of scratch past
// its end, as the row writers' block copies leave.
char* writeItem(char* at, std::size_t i) {
  const std::string item = std::to_string(i) + '\n';
  std::memcpy(at, item.data(), item.size());
  std::memset(at + item.size(), '#', 4);
  return at + item.size();
}

TEST(ChunkedWriter, WholePiecesFromItemsAndStreamTextAlike) {
  constexpr std::size_t piece = 64;
  constexpr std::size_t max_room = 16;
  Sink sink;
  std::string expected;
  ChunkedWriter text(piece, max_room, sink.get());
  std::ostream out(&text);
  for (std::size_t round = 0; round < 30; ++round) {
    out << "round " << round << ": " << 0.25 * static_cast<double>(round) << '\n';
    std::ostringstream alone;
    alone << "round " << round << ": " << 0.25 * static_cast<double>(round) << '\n';
    expected += alone.str();
    // A loop that keeps its own cursor, and single items between stream text.
    char* at = text.room(max_room);
    for (std::size_t i = 0; i < round; ++i) {
      at = writeItem(at, i);
      expected += std::to_string(i) + '\n';
      at = text.room(at, max_room);
    }
    text.commit(at);
    text.commit(writeItem(text.room(max_room), 1000 + round));
    expected += std::to_string(1000 + round) + '\n';
  }
  // Stream text longer than several pieces at once.
  const std::string long_text(5 * piece + 3, 'L');
  out << long_text;
  expected += long_text;
  ASSERT_TRUE(out);
  text.flush();

  EXPECT_EQ(sink.text, expected);
  ASSERT_GE(sink.sizes.size(), 10u);
  for (std::size_t k = 0; k + 1 < sink.sizes.size(); ++k) EXPECT_EQ(sink.sizes[k], piece) << "piece " << k;
  EXPECT_GT(sink.sizes.back(), 0u);
  EXPECT_LE(sink.sizes.back(), piece + max_room);

  // A second flush with nothing taken since hands nothing on.
  text.flush();
  EXPECT_EQ(sink.text, expected);
}

TEST(ChunkedWriter, TextThatFillsNoPieceWaitsForTheFlush) {
  Sink sink;
  ChunkedWriter text(1024, 32, sink.get());
  std::ostream(&text) << "header\n";
  text.commit(writeItem(text.room(32), 7));
  EXPECT_TRUE(sink.sizes.empty());
  text.flush();
  EXPECT_EQ(sink.text, "header\n7\n");
  ChunkedWriter nothing(1024, 32, sink.get());
  nothing.flush();
  EXPECT_EQ(sink.sizes.size(), 1u) << "an empty text makes no call";
}

// A sink that fails stops the writer where it asked for room, with the sink's own error.
TEST(ChunkedWriter, SinkErrorsReachTheWriter) {
  ChunkedWriter text(8, 4, [](const char*, std::size_t) { throw std::runtime_error("Cannot write CSV: out.csv"); });
  char* at = text.room(4);
  try {
    for (int i = 0; i < 100; ++i) {
      std::memcpy(at, "row\n", 4);
      at = text.room(at + 4, 4);
    }
    FAIL() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Cannot write CSV: out.csv");
  }
}

}  // namespace
