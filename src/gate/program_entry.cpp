#include "gate/program_entry.h"

#include <iostream>
#include <stdexcept>

#include "gate/gate_capture.h"
#include "gate/gate_tool_config.h"
#include "shared/hinted_error.h"

int runGateToolProgram(int argc, char** argv, BuildVariant variant) {
  try {
    const GateToolConfig config = parseGateToolConfig(argc, argv, variant);
    return runGateCapture(config, variant);
  } catch (const HintedError& error) {
    std::cerr << "Error: " << error.what() << '\n' << error.hint() << '\n';
    return 1;
  } catch (const std::exception& error) {
    // An allocation failure lands here too, with the library's own text.
    std::cerr << "Error: " << error.what() << '\n';
    return 1;
  }
}
