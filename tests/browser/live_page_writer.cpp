// Writes a live page for the browser tests and prints the data script reference it inserted;
// or the snapshot of a run that ended before any packet with the given error line, as the
// capture tool writes it (the JSON file and its data script).
// Usage: live_page_writer PAGE_PATH DATA_SCRIPT_PATH full|basic
//        live_page_writer run-end JSON_PATH ERROR
#include <exception>
#include <iostream>
#include <string>

#include "packet_output/live_page.h"
#include "packet_output/live_snapshot.h"

int main(int argc, char** argv) {
  const bool run_end = argc == 4 && std::string(argv[1]) == "run-end";
  const std::string variant = argc == 4 && !run_end ? argv[3] : "";
  if (!run_end && variant != "full" && variant != "basic") {
    std::cerr << "Usage: live_page_writer PAGE_PATH DATA_SCRIPT_PATH full|basic\n"
                 "       live_page_writer run-end JSON_PATH ERROR\n";
    return 2;
  }
  try {
    if (run_end) {
      // The page's file is held beside them as a run holds it; left unwritten, it goes again.
      const std::string json = argv[2];
      writeRunEndBeforeAnyPacket(OutputFiles{"", "", replaceExtension(json, ".html"), json}, argv[3]);
      return 0;
    }
    const std::string reference = dataScriptUrlFor(argv[2]);
    writeLivePage(argv[1], reference, variant == "basic" ? BuildVariant::basic : BuildVariant::full);
    std::cout << reference;
  } catch (const std::exception& error) {
    std::cerr << "Error: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
