#include "platform/output_file.h"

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

bool OutputFile::rewrite(const char* data, std::size_t size) {
  return startOver() && write(data, size) && cut();
}

}  // namespace platform
