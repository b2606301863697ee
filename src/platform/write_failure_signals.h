#pragma once

namespace platform {

// Makes a write that fails return its error to the caller instead of ending the process: a
// console pipe whose reader went away (`| head`, a `| tee` ended by the same Ctrl+C) and a
// file past the process's size limit then take the paths of any other failed write. Called
// first thing in every tool, before anything is written.
void returnWriteFailuresAsErrors();

}  // namespace platform
