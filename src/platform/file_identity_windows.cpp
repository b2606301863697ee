/*
 * Folds a path to upper case in UTF-16, so that spellings differing only in case compare equal.
 */
#include "platform/file_identity.h"

#include <windows.h>

namespace platform {

std::filesystem::path comparableName(const std::filesystem::path& path) {
  std::wstring text = path.wstring();
  if (!text.empty()) CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
  return text;
}

}  // namespace platform
