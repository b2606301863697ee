#pragma once

#include <span>
#include <string>

// One file a run will write, named as the user knows it: the option word (`csv:`) or what it
// is derived for (`spool`, `data script`).
struct NamedOutput {
  std::string label;
  std::string path;
};

// Throws "No file name given for " + the label when a path is empty, and "Output paths must differ: " + the two outputs and the path when two of them lead to
// one file, which the later writer would destroy; checked before anything is opened.
void requireDistinctOutputs(std::span<const NamedOutput> outputs);
