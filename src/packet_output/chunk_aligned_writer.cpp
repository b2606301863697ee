/*
 * Cuts text into fixed-size chunks: write first fills a chunk begun earlier, then passes whole
 * chunks straight on and keeps the remainder, which flush hands over.
 */
#include "packet_output/chunk_aligned_writer.h"

#include <algorithm>
#include <cstring>
#include <utility>

ChunkAlignedWriter::ChunkAlignedWriter(std::size_t chunk_size, Sink sink)
    : chunk_size_(chunk_size), gathered_(std::make_unique_for_overwrite<char[]>(chunk_size)), sink_(std::move(sink)) {}

void ChunkAlignedWriter::write(const char* data, std::size_t size) {
  if (size == 0) return;
  if (gathered_size_ != 0) {
    const std::size_t taken = std::min(size, chunk_size_ - gathered_size_);
    std::memcpy(gathered_.get() + gathered_size_, data, taken);
    gathered_size_ += taken;
    data += taken;
    size -= taken;
    if (gathered_size_ < chunk_size_) return;
    sink_(gathered_.get(), chunk_size_);
    gathered_size_ = 0;
  }
  // With chunks of 10, runs of 7 and 15 give one gathered chunk (7 + 3), one direct chunk of 10
  // and 2 bytes kept.
  for (; size >= chunk_size_; data += chunk_size_, size -= chunk_size_) sink_(data, chunk_size_);
  std::memcpy(gathered_.get(), data, size);
  gathered_size_ = size;
}

void ChunkAlignedWriter::flush() {
  if (gathered_size_ == 0) return;
  sink_(gathered_.get(), gathered_size_);
  gathered_size_ = 0;
}
