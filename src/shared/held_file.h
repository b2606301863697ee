#pragma once

#include <string>

#include "platform/output_file.h"
#include "shared/file_error.h"

// An output opened without being changed and held for this process alone (exclusive mode);
// one that cannot be is refused at once, in the caller's words (see requireOpen).
class HeldFile : public platform::OutputFile {
 public:
  HeldFile(const std::string& path, const std::string& open_failure) : OutputFile(path, Mode::exclusive) {
    requireOpen(*this, path, open_failure);
  }
};
