// Runs of text of any length reach the sink as whole chunks and one rest, in order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "packet_output/chunk_aligned_writer.h"

namespace {

TEST(ChunkAlignedWriter, SinkSeesWholeChunksWhateverTheRuns) {
  constexpr std::size_t kChunk = 8;
  // Runs that end inside a chunk, on its end, span several, and hold nothing.
  const std::vector<std::vector<std::size_t>> cases = {
      {3, 5, 8, 0, 21, 1, 2}, {0}, {7}, {8}, {17, 0, 0, 7}, {1, 1, 1, 1, 1, 1, 1, 1, 1}};
  for (const std::vector<std::size_t>& runs : cases) {
    std::string text;
    std::vector<std::size_t> calls;
    std::string sunk;
    ChunkAlignedWriter writer(kChunk, [&](const char* data, std::size_t size) {
      calls.push_back(size);
      sunk.append(data, size);
    });
    for (std::size_t length : runs) {
      std::string run;
      for (std::size_t i = 0; i < length; ++i) run += static_cast<char>('a' + (text.size() + i) % 26);
      text += run;
      writer.write(run.data(), run.size());
    }
    writer.flush();
    writer.flush();
    EXPECT_EQ(sunk, text);
    std::vector<std::size_t> expected(text.size() / kChunk, kChunk);
    if (text.size() % kChunk != 0) expected.push_back(text.size() % kChunk);
    EXPECT_EQ(calls, expected) << "runs of " << testing::PrintToString(runs);
  }
}

}  // namespace
