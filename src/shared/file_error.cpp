/*
 * Builds the messages for failed file calls and turns an output file's refusal state into an
 * exception.
 */
#include "shared/file_error.h"

std::runtime_error fileError(const std::string& what, const std::string& path, const std::string& reason) {
  return std::runtime_error(what + path + (reason.empty() ? "" : " (" + reason + ")"));
}

void requireOpen(const platform::OutputFile& file, const std::string& path, const std::string& what) {
  using Refusal = platform::OutputFile::Refusal;
  switch (file.refusal()) {
    case Refusal::none:
      // No refusal is not enough: a file that still isn't open leaves the switch and gets the
      // general error, as Refusal::failed does.
      if (file.isOpen()) return;
      break;
    case Refusal::in_use:
      throw std::runtime_error("Output file is in use by another capture: " + path);
    case Refusal::not_regular:
      throw std::runtime_error("Not a regular file: " + path);
    case Refusal::foreign_link:
      throw std::runtime_error("Output path is a link owned by another user: " + path);
    case Refusal::failed:
      break;
  }
  throw fileError(what, path, file.reason());
}
