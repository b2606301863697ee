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
        return runPacketCapture(config, variant);
      },
      "bad allocation. The process ran out of RAM. Try a smaller duration_ms, fewer logical channels, or a lower "
      "svg_history_packets (for example svg_history_packets:10 or svg_history_packets:0 only if you really need all "
      "packets in SVG).");
}
