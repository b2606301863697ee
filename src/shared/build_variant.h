#pragma once

// The one value a tool's main passes in to choose between its full and its basic build.
enum class BuildVariant { full, basic };
