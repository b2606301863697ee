#include "shared/chunked_writer.h"

#include <algorithm>
#include <cstring>
#include <utility>

ChunkedWriter::ChunkedWriter(std::size_t chunk_size, std::size_t max_room, Sink sink)
    : chunk_size_(chunk_size),
      buffer_(std::make_unique_for_overwrite<char[]>(chunk_size + max_room)),
      sink_(std::move(sink)) {
  setp(buffer_.get(), buffer_.get() + chunk_size + max_room);
}

// Called only with more than a chunk taken: the rest, at most the room of one item, moves to
// the front.
void ChunkedWriter::sendChunk() {
  char* const begin = pbase();
  sink_(begin, chunk_size_);
  const auto rest = static_cast<std::size_t>(pptr() - begin) - chunk_size_;
  std::memmove(begin, begin + chunk_size_, rest);
  setp(begin, epptr());
  pbump(static_cast<int>(rest));
}

void ChunkedWriter::write(const char* data, std::size_t size) {
  if (size == 0) return;
  while (static_cast<std::size_t>(pptr() - pbase()) >= chunk_size_) sendChunk();
  if (const auto held = static_cast<std::size_t>(pptr() - pbase()); held != 0) {
    const std::size_t taken = std::min(size, chunk_size_ - held);
    std::memcpy(pptr(), data, taken);
    pbump(static_cast<int>(taken));
    data += taken;
    size -= taken;
    if (held + taken < chunk_size_) return;
    sendChunk();
  }
  for (; size >= chunk_size_; data += chunk_size_, size -= chunk_size_) sink_(data, chunk_size_);
  std::memcpy(pptr(), data, size);
  pbump(static_cast<int>(size));
}

void ChunkedWriter::flush() {
  const auto size = static_cast<std::size_t>(pptr() - pbase());
  if (size == 0) return;
  sink_(pbase(), size);
  setp(pbase(), epptr());
}

// The stream fills the buffer to its very end before it calls this.
ChunkedWriter::int_type ChunkedWriter::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  sendChunk();
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}
