#include "recover/program_entry.h"

#include "platform/process_setup.h"
#include "recover/recover_config.h"
#include "recover/spool_recovery.h"
#include "shared/error_report.h"

// An allocation failure is reported with the library's own text.
int runRecoverProgram(int argc, char** argv) {
  platform::setUpProcess();
  return runReportingErrors([&] {
    const RecoverConfig config = parseRecoverConfig(argc, argv);
    return runSpoolRecovery(config);
  });
}
