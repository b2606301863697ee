#pragma once

#include "shared/build_variant.h"

// Parse, run, and turn every failure into one "Error: " line with exit status 1.
int runGateToolProgram(int argc, char** argv, BuildVariant variant);
