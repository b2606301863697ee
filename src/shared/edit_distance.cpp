#include "shared/edit_distance.h"

#include <algorithm>
#include <vector>

std::size_t editDistance(std::string_view from, std::string_view to) {
  // One row of the table at a time: row[j] is the distance from the prefix of `from` read so far
  // to the first j characters of `to`.
  std::vector<std::size_t> row(to.size() + 1);
  for (std::size_t j = 0; j <= to.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= from.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= to.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (from[i - 1] == to[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[to.size()];
}
