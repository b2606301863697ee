/*
 * Runs the packet tool as the full variant, passing on its exit status.
 */
#include "packet/program_entry.h"

int main(int argc, char** argv) { return runPacketToolProgram(argc, argv, BuildVariant::full); }
