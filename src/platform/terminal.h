#pragma once

namespace platform {

// Whether standard error is shown on a terminal, where a line may be redrawn in place; pipes
// and files get no such line.
bool standardErrorIsTerminal();

}  // namespace platform
