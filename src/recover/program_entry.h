#pragma once

// Parse, recover, and turn every failure into one "Error: " line with exit status 1.
int runRecoverProgram(int argc, char** argv);
