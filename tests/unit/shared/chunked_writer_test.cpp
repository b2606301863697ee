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

// Blocks of text of any length reach the sink as whole pieces and one rest, in order, and a whole
// piece within a block goes from the block itself, uncopied; text taken as items before a
// block is topped up by it first.
TEST(ChunkedWriter, BlocksReachTheSinkInWholePiecesWhateverTheirLengths) {
  constexpr std::size_t kPiece = 8;
  // Blocks that end inside a piece, on its end, span several, and hold nothing.
  const std::vector<std::vector<std::size_t>> cases = {
      {3, 5, 8, 0, 21, 1, 2}, {0}, {7}, {8}, {17, 0, 0, 7}, {1, 1, 1, 1, 1, 1, 1, 1, 1}};
  // Items of two bytes each before the blocks: up to more than two pieces' worth.
  for (const std::size_t items : {0, 1, 3, 10}) {
    for (const std::vector<std::size_t>& blocks : cases) {
      SCOPED_TRACE(testing::Message() << items << " items, then blocks of " << testing::PrintToString(blocks));
      std::string text;
      std::vector<std::size_t> calls;
      std::string sunk;
      std::size_t straight = 0;  // pieces the sink took from a block's own memory
      std::string block;
      ChunkedWriter writer(kPiece, 6, [&](const char* data, std::size_t size) {
        calls.push_back(size);
        sunk.append(data, size);
        if (data >= block.data() && data < block.data() + block.size()) ++straight;
      });
      std::size_t expected_straight = 0;
      for (std::size_t i = 0; i < items; ++i) {
        writer.commit(writeItem(writer.room(6), i));  // two bytes and four of scratch
        text += std::to_string(i) + '\n';
      }
      for (std::size_t length : blocks) {
        block.clear();
        for (std::size_t i = 0; i < length; ++i) block += static_cast<char>('a' + (text.size() + i) % 26);
        const std::size_t held = text.size() % kPiece;
        if (length + held >= kPiece) expected_straight += (length - (held == 0 ? 0 : kPiece - held)) / kPiece;
        text += block;
        writer.write(block.data(), block.size());
      }
      writer.flush();
      writer.flush();
      EXPECT_EQ(sunk, text);
      std::vector<std::size_t> expected(text.size() / kPiece, kPiece);
      if (text.size() % kPiece != 0) expected.push_back(text.size() % kPiece);
      EXPECT_EQ(calls, expected);
      EXPECT_EQ(straight, expected_straight);
    }
  }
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
