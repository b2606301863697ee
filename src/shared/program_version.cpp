#include "shared/program_version.h"

#include <iostream>

std::string programName(std::string_view tool, BuildVariant variant) {
  std::string name(tool);
  if (variant == BuildVariant::basic) name += "-basic";
  return name;
}

std::string_view projectVersion() { return PROJECT_VERSION_TEXT; }

void printVersion(std::string_view program_name) { std::cout << program_name << ' ' << projectVersion() << '\n'; }
