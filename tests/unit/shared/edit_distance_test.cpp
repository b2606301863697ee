/*
 * Compares editDistance with hand-worked counts of single-character edits for a table of word
 * pairs, running each pair in both directions.
 */
#include "shared/edit_distance.h"

#include <gtest/gtest.h>

namespace {

struct DistanceCase {
  const char* from;
  const char* to;
  std::size_t distance;
};

TEST(EditDistance, CountsInsertionsDeletionsAndSubstitutions) {
  for (const DistanceCase& c : {
           DistanceCase{"", "", 0},
           DistanceCase{"", "ip:", 3},
           DistanceCase{"csv:", "", 4},
           DistanceCase{"clock:", "clock:", 0},
           DistanceCase{"clock", "clock:", 1},            // colon forgotten
           DistanceCase{"windows:", "wndows:", 1},        // letter left out
           DistanceCase{"pakcet_limit:", "packet_limit:", 2},  // swapped letters are two edits
           DistanceCase{"kitten", "sitting", 3},
           DistanceCase{"CLOCK:", "clock:", 5},           // case counts
           DistanceCase{"ab", "ba", 2},
       }) {
    EXPECT_EQ(editDistance(c.from, c.to), c.distance) << c.from << " -> " << c.to;
    // Reversing a pair turns its insertions into deletions, so the count has to stay the same:
    // csv: to the empty word and back cost four each.
    EXPECT_EQ(editDistance(c.to, c.from), c.distance) << c.to << " -> " << c.from;
  }
}

}  // namespace
