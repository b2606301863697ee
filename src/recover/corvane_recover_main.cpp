/*
 * Passes the arguments on and returns the result as exit status.
 */
#include "recover/program_entry.h"

int main(int argc, char** argv) { return runRecoverProgram(argc, argv); }
