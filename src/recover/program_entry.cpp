#include "recover/program_entry.h"

#include "platform/write_failure_signals.h"
#include "recover/recover_config.h"
#include "recover/spool_recovery.h"
#include "shared/error_report.h"

// An allocation failure is reported with the library's own text.
int runRecoverProgram(int argc, char** argv) {
  platform::returnWriteFailuresAsErrors();
  return runReportingErrors([&] {
    const RecoverConfig config = parseRecoverConfig(argc, argv);
    return runSpoolRecovery(config);
  });
}
