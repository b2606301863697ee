/*
 * Checks that each format word, even with spaces around it, parses to a value that gives the same
 * word back and selects the right files, that other words raise a HintedError, and that the HDF5
 * path is derived from the CSV path.
 */
#include "shared/output_format.h"

#include <gtest/gtest.h>

#include "shared/hinted_error.h"

namespace {

TEST(OutputFormat, EveryWordRoundTripsAndDecidesTheFiles) {
  struct Case {
    const char* word;
    bool csv;
    bool hdf5;
  };
  for (const Case& c : {Case{"csv", true, false}, Case{"hdf5", false, true}, Case{"both", true, true}}) {
    const OutputFormat format = parseOutputFormat(std::string(" ") + c.word + " ");
    EXPECT_STREQ(outputFormatName(format), c.word);
    EXPECT_EQ(writesCsv(format), c.csv) << c.word;
    EXPECT_EQ(writesHdf5(format), c.hdf5) << c.word;
  }
}

TEST(OutputFormat, AnotherWordIsRefusedWithTheValidOnes) {
  for (const char* word : {"HDF5", "h5", "", "csv,hdf5"}) {
    try {
      parseOutputFormat(word);
      // Reached only when nothing was thrown, so a word that is quietly accepted fails the test.
      ADD_FAILURE() << word;
    } catch (const HintedError& error) {
      EXPECT_EQ(std::string(error.what()), std::string("Unsupported format: ") + word);
      EXPECT_EQ(error.hint(), "Valid values: csv, hdf5, both");
    }
  }
}

TEST(OutputFormat, TheHdf5PathTakesTheCsvsStem) {
  EXPECT_EQ(defaultHdf5Path("capture.csv"), "capture.h5");
  EXPECT_EQ(defaultHdf5Path("run/night.1.csv"), "run/night.1.h5");
  EXPECT_EQ(defaultHdf5Path("plain"), "plain.h5");
}

}  // namespace
