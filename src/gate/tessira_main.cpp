/*
 * Runs the gate tool as the full variant, passing on its exit status.
 */
#include "gate/program_entry.h"

int main(int argc, char** argv) { return runGateToolProgram(argc, argv, BuildVariant::full); }
