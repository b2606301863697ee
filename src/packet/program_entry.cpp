#include "packet/program_entry.h"

#include <iostream>
#include <new>
#include <stdexcept>

#include "packet/packet_capture.h"
#include "packet/packet_tool_config.h"
#include "shared/hinted_error.h"

int runPacketToolProgram(int argc, char** argv, BuildVariant variant) {
  try {
    const PacketToolConfig config = parsePacketToolConfig(argc, argv, variant);
    return runPacketCapture(config, variant);
  } catch (const std::bad_alloc&) {
    std::cerr << "Error: bad allocation. The process ran out of RAM. Try a smaller duration_ms, fewer logical "
                 "channels, or a lower svg_history_packets (for example svg_history_packets:10 or "
                 "svg_history_packets:0 only if you really need all packets in SVG).\n";
    return 1;
  } catch (const HintedError& error) {
    std::cerr << "Error: " << error.what() << '\n' << error.hint() << '\n';
    return 1;
  } catch (const std::exception& error) {
    std::cerr << "Error: " << error.what() << '\n';
    return 1;
  }
}
