#include "platform/output_file.h"

namespace platform {

// A file that this open created and that never took a byte goes with it: a run that fails
// before it writes an output leaves the folder as it found it.
OutputFile::~OutputFile() {
  if (!isOpen()) return;
  if (created_ && !written_) {
    remove();
  } else {
    close();
  }
}

bool OutputFile::cut() {
  if (failed_ || !isOpen()) return false;
  if (cut_from_ > size_) {
    if (!endAtSize()) {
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
