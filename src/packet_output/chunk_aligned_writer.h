#pragma once

#include <cstddef>
#include <functional>
#include <memory>

// Text handed over in runs of any length and passed to a sink in chunks of one fixed size, the
// rest waiting for the next run, so that the sink sees the same calls however the text was
// cut. Whole chunks go straight from the caller's memory; only a chunk that spans two runs is
// gathered here.
class ChunkAlignedWriter {
 public:
  // Called with each whole chunk and, at flush, with the rest; it may throw to end the writing.
  using Sink = std::function<void(const char* data, std::size_t size)>;

  ChunkAlignedWriter(std::size_t chunk_size, Sink sink);

  void write(const char* data, std::size_t size);
  // Hands the rest to the sink.
  void flush();

 private:
  std::size_t chunk_size_;
  std::unique_ptr<char[]> gathered_;  // the start of a chunk that spans two runs
  std::size_t gathered_size_ = 0;
  Sink sink_;
};
