#include "recover/program_entry.h"

#include <iostream>
#include <stdexcept>

#include "recover/recover_config.h"
#include "recover/spool_recovery.h"
#include "shared/hinted_error.h"

int runRecoverProgram(int argc, char** argv) {
  try {
    const RecoverConfig config = parseRecoverConfig(argc, argv);
    return runSpoolRecovery(config);
  } catch (const HintedError& error) {
    std::cerr << "Error: " << error.what() << '\n' << error.hint() << '\n';
    return 1;
  } catch (const std::exception& error) {
    // An allocation failure lands here too, with the library's own text.
    std::cerr << "Error: " << error.what() << '\n';
    return 1;
  }
}
