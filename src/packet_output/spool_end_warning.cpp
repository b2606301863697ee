#include "packet_output/spool_end_warning.h"

void printSpoolEndWarning(std::ostream& out, const FinalCsvResult& result) {
  if (result.ignored_bytes == 0) return;
  if (result.damaged) {
    out << "Warning: spool damaged after packet " << result.last_packet_index << " at byte " << result.records_end
        << "; " << result.ignored_bytes << " byte(s) ignored\n";
  } else {
    out << "Warning: last spool record is cut short; " << result.ignored_bytes << " byte(s) after packet "
        << result.last_packet_index << " ignored\n";
  }
  out << std::flush;
}
