#pragma once

#include <functional>

#include "packet_output/csv_piece.h"

// How many threads format the pieces when the caller does not say: one a processor this
// process may run on, at most 8. A process pinned to one processor formats on that one alone,
// where more threads would only take turns.
unsigned defaultPieceWorkers();

// Pieces read one after another on a thread of their own, formatted on `workers` threads and
// written strictly in the order they were read, from the calling thread. Two pieces more than
// workers are in flight, their buffers reused: a piece is read only into one the writer is
// done with, so memory stays flat however much there is to read. read fills a piece and is
// false when nothing is left; the reads never overlap, and each sees the ones before it.
//
// With one worker everything runs in turn on the calling thread. Otherwise a failure anywhere
// reaches the caller as it would without threads, once every piece before it has been
// written: a read or format failure is thrown where its piece would have been written, a
// write failure at once; either way the other threads stop after the piece in their hands and
// are joined before this returns.
void processPiecesInOrder(unsigned workers, const std::function<bool(CsvPiece&)>& read,
                          const std::function<void(CsvPiece&)>& format,
                          const std::function<void(const CsvPiece&)>& write);
