#include "shared/replace_extension.h"

std::string replaceExtension(const std::string& path, const std::string& suffix) {
  const std::size_t separator = path.find_last_of("/\\");
  const std::size_t dot = path.rfind('.');
  if (dot != std::string::npos && (separator == std::string::npos || dot > separator)) return path.substr(0, dot) + suffix;
  return path + suffix;
}
