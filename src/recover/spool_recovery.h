#pragma once

#include "recover/recover_config.h"

// Converts the spool into its CSV and prints what was recovered; 0 on success, throws otherwise.
int runSpoolRecovery(const RecoverConfig& config);
