#include "gate/program_entry.h"

#include "gate/gate_capture.h"
#include "gate/gate_tool_config.h"
#include "platform/process_setup.h"
#include "shared/error_report.h"

// An allocation failure is reported with the library's own text.
int runGateToolProgram(int argc, char** argv, BuildVariant variant) {
  platform::setUpProcess();
  return runReportingErrors([&] {
    const GateToolConfig config = parseGateToolConfig(argc, argv, variant);
    return runGateCapture(config, variant, std::vector<std::string>(argv, argv + argc));
  });
}
