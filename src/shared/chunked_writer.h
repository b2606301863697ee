#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <streambuf>

// Text gathered in memory and handed to a sink in chunks of one fixed size, the rest of the
// text waiting for the next chunk, so that the sink sees few calls of equal size however the
// text was written. A writer's loop asks for room for one bounded item (a row, a point), writes
// into it without a check per character, and commits what it wrote; an std::ostream on this
// buffer writes its formatted text into the same chunks; write() takes text already formatted,
// in blocks of any length.
class ChunkedWriter : public std::streambuf {
 public:
  // Called with each whole chunk and, at flush, with the rest; it may throw to end the writing.
  using Sink = std::function<void(const char* data, std::size_t size)>;

  // room() gives at most max_room bytes at a time, and max_room is at most chunk_size (0 for a
  // writer that only takes blocks).
  ChunkedWriter(std::size_t chunk_size, std::size_t max_room, Sink sink);
  ChunkedWriter(const ChunkedWriter&) = delete;
  ChunkedWriter& operator=(const ChunkedWriter&) = delete;

  // Where the next text goes, with room for size bytes (at most max_room); whole chunks go to
  // the sink first when they would not fit.
  char* room(std::size_t size) { return room(pptr(), size); }
  // The same after the text written up to end, for a loop that keeps its own cursor: that text
  // is taken by the commit at the loop's end, or here when chunks must go first.
  char* room(char* end, std::size_t size) {
    if (static_cast<std::size_t>(epptr() - end) >= size) [[likely]] return end;
    commit(end);
    sendChunk();
    return pptr();
  }
  // Takes the text written up to end.
  void commit(char* end) { pbump(static_cast<int>(end - pptr())); }
  // Takes a block of text: whole chunks of it go to the sink straight from the caller's memory,
  // and only the rest is copied, so that a sink sees the same chunks however the text was cut.
  void write(const char* data, std::size_t size);
  // Hands all the text taken so far to the sink.
  void flush();

 protected:
  int_type overflow(int_type c) override;

 private:
  void sendChunk();

  std::size_t chunk_size_;
  std::unique_ptr<char[]> buffer_;  // a chunk and the room of one more item
  Sink sink_;
};
