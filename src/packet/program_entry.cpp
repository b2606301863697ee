/*
 * Sets up the process, then parses the command line and runs the capture inside one
 * error-reporting wrapper, whose result is returned to the caller.
 */
#include "packet/program_entry.h"

#include "packet/packet_capture.h"
#include "packet/packet_tool_config.h"
#include "platform/process_setup.h"
#include "shared/error_report.h"

int runPacketToolProgram(int argc, char** argv, BuildVariant variant) {
  platform::setUpProcess();
  return runReportingErrors(
      [&] {
        const PacketToolConfig config = parsePacketToolConfig(argc, argv, variant);
        return runPacketCapture(config, variant, std::vector<std::string>(argv, argv + argc));
      },
      packetOutOfMemoryText());
}
