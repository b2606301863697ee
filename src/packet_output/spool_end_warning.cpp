/*
 * Prints a conversion's losses as one flushed warning line, or nothing when the count is zero.
 */
#include "packet_output/spool_end_warning.h"

void printSpoolEndWarning(std::ostream& out, const FinalCsvResult& result) {
  if (result.ignored_bytes == 0) return;
  // SpoolPieces sets this for a malformed or out-of-sequence header after the first packet, such
  // as index 7 after 5; a short or zero-filled tail takes the else.
  if (result.damaged) {
    out << "Warning: spool damaged after packet " << result.last_packet_index << " at byte " << result.records_end
        << "; " << result.ignored_bytes << " byte(s) ignored\n";
  } else {
    out << "Warning: last spool record is cut short; " << result.ignored_bytes << " byte(s) after packet "
        << result.last_packet_index << " ignored\n";
  }
  out << std::flush;
}

void printPacketTableWarning(std::ostream& out, uint64_t packets_without_row, const std::string& table_path) {
  if (packets_without_row == 0) return;
  out << "Warning: packet table " << table_path << " has no row for " << packets_without_row
      << " packet(s); their close reason is \"unknown\", zeroed 0 and start time NaN\n"
      << std::flush;
}
