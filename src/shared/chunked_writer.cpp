#include "shared/chunked_writer.h"

#include <algorithm>
#include <cstring>
#include <utility>

ChunkedWriter::ChunkedWriter(std::size_t piece_size, std::size_t max_room, Sink sink)
    : piece_size_(piece_size),
      buffer_(std::make_unique_for_overwrite<char[]>(piece_size + max_room)),
      sink_(std::move(sink)) {
  setp(buffer_.get(), buffer_.get() + piece_size + max_room);
}

// Called only with more than a piece taken: the rest, at most the room of one item, moves to
// the front.
void ChunkedWriter::sendPiece() {
  char* const begin = pbase();
  sink_(begin, piece_size_);
  const auto rest = static_cast<std::size_t>(pptr() - begin) - piece_size_;
  std::memmove(begin, begin + piece_size_, rest);
  setp(begin, epptr());
  pbump(static_cast<int>(rest));
}

void ChunkedWriter::write(const char* data, std::size_t size) {
  if (size == 0) return;
  while (static_cast<std::size_t>(pptr() - pbase()) >= piece_size_) sendPiece();
  if (const auto held = static_cast<std::size_t>(pptr() - pbase()); held != 0) {
    const std::size_t taken = std::min(size, piece_size_ - held);
    std::memcpy(pptr(), data, taken);
    pbump(static_cast<int>(taken));
    data += taken;
    size -= taken;
    if (held + taken < piece_size_) return;
    sendPiece();
  }
  for (; size >= piece_size_; data += piece_size_, size -= piece_size_) sink_(data, piece_size_);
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
  sendPiece();
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}
