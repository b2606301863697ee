#include "platform/output_file.h"

#include <algorithm>
#include <cstring>

namespace platform {

// A run that fails before it writes an output, or before its text is whole, leaves the folder
// as it found it: only a file it created or emptied is removed, and one it found is cut back
// even after a failed write, which is when a cut-short text is likeliest.
OutputFile::~OutputFile() {
  if (!isOpen()) return;
  if (committed()) {
    close();
  } else if (created_ || emptied_) {
    remove();
  } else {
    if (written_) {
      size_ = opened_size_;
      static_cast<void>(endAt(size_));
    }
    close();
  }
}

bool OutputFile::cut() {
  if (failed_ || !isOpen()) return false;
  if (cut_from_ > size_) {
    if (!endAt(size_)) {
      fail();
      return false;
    }
    emptied_ = true;
  }
  cut_from_ = size_;
  return true;
}

// The text ends at size(): what an earlier text left past it is no part of this one.
bool OutputFile::readAt(std::uint64_t offset, char* data, std::size_t size) {
  if (!isOpen()) return false;
  const std::size_t held = offset >= size_ ? 0 : static_cast<std::size_t>(std::min<std::uint64_t>(size, size_ - offset));
  std::memset(data + held, 0, size - held);
  if (held != 0 && !readFrom(offset, data, held)) {
    fail();
    return false;
  }
  return true;
}

bool OutputFile::resize(std::uint64_t length) {
  if (failed_ || !isOpen()) return false;
  if (!endAt(length)) {
    fail();
    return false;
  }
  if (length < std::max(cut_from_, opened_size_)) emptied_ = true;
  size_ = length;
  cut_from_ = std::min(cut_from_, length);
  // Whatever was reserved past a shorter end, close() gives back as ever.
  reserved_ = std::max(reserved_, length);
  return true;
}

bool OutputFile::rewrite(const char* data, std::size_t size) {
  return startOver() && write(data, size) && cut();
}

}  // namespace platform
