#pragma once

namespace platform {

// What every tool does first, before anything is opened or written, so that neither a console
// that goes away nor one that was never there costs more than its lines:
// - a write that fails returns its error to the caller instead of ending the process: a
//   console pipe whose reader went away (`| head`, a `| tee` ended by the same Ctrl+C) and a
//   file past the process's size limit then take the paths of any other failed write;
// - a standard stream that is closed (`>&-`) is opened on the null device, so that no file the
//   tool opens takes its number and receives console lines.
void setUpProcess();

}  // namespace platform
