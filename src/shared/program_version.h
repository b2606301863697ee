#pragma once

#include <string>
#include <string_view>

#include "shared/build_variant.h"

// The name a build of a tool goes by: the tool's own name, with "-basic" for the basic build.
std::string programName(std::string_view tool, BuildVariant variant);

// The project's version, as --version prints it after the name.
std::string_view projectVersion();

// Prints program_name, a blank and the project's version as one line on standard output.
void printVersion(std::string_view program_name);
