#pragma once

#include <cstddef>
#include <string_view>

// Levenshtein distance: the fewest single-character insertions, deletions and substitutions.
std::size_t editDistance(std::string_view from, std::string_view to);
