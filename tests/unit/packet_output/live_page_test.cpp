/*
 * Tests how a data script's path becomes the URL put into the live page, and how the page is
 * written for the two build variants. The URL tests run tables of paths through dataScriptUrlFor
 * and touch no files. The page tests write into a directory made for the running test and, except
 * where opening must fail, read the file back in binary and compare its text. They pass a
 * reference already in URL form, so neither half depends on the other.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "packet_output/live_page.h"

namespace {

struct ReferenceCase {
  const char* path;
  const char* reference;
};

TEST(DataScriptUrl, FollowsTheReferenceRule) {
  const ReferenceCase cases[] = {
      {"live_plot.js", "live_plot.js"},
      {"C:\\data\\live plot.js", "file:///C:/data/live%20plot.js"},
      {"out\\live_plot.js", "out/live_plot.js"},
      {"runs/a#1?b.js", "runs/a%231%3Fb.js"},
      {"100%.js", "100%25.js"},
      {"d:live.js", "file:///d:live.js"},
      {"z:", "file:///z:"},
      {"1:/live.js", "1:/live.js"},
      {"/tmp/run (2)/live_plot.js", "/tmp/run%20(2)/live_plot.js"},
      {"\\\\server\\share\\live.js", "//server/share/live.js"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(dataScriptUrlFor(c.path), c.reference) << c.path;
}

// A path from the command line must neither end the page's script string or element nor be lost.
TEST(DataScriptUrl, PercentEncodesWhatCouldBreakTheScriptString) {
  // Encoding goes byte by byte, so a two-byte UTF-8 character gives two escapes: C3 A9 becomes
  // %C3%A9.
  const ReferenceCase cases[] = {
      {"it's \"here\".js", "it%27s%20%22here%22.js"},
      {"</script><script>alert(1)</script>.js", "%3C/script%3E%3Cscript%3Ealert(1)%3C/script%3E.js"},
      {"two\nlines\r\t.js", "two%0Alines%0D%09.js"},
      {"`${x}`.js", "%60$%7Bx%7D%60.js"},
      {"a|b^c[d]\x7f.js", "a%7Cb%5Ec%5Bd%5D%7F.js"},
      {"C:\\d\xC3\xA9j\xC3\xA0\\\xD0\xB6.js", "file:///C:/d%C3%A9j%C3%A0/%D0%B6.js"},
  };
  for (const auto& c : cases) EXPECT_EQ(dataScriptUrlFor(c.path), c.reference) << c.path;

  std::string every_byte;
  // Byte 0 is left out because a command-line argument cannot contain it. Bytes from 128 up that
  // came through unencoded would fail the range check below whether char is signed or not.
  for (int byte = 1; byte < 256; ++byte) every_byte += static_cast<char>(byte);
  for (char c : dataScriptUrlFor(every_byte)) {
    EXPECT_TRUE(c > ' ' && c < 0x7f) << static_cast<int>(c);
    EXPECT_EQ(std::string("'\"<>\\`").find(c), std::string::npos) << c;
  }
}

class LivePage : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep tests that run at the same time in separate processes out
    // of each other's directories.
    dir_ = std::filesystem::temp_directory_path() /
           ("live_page_test_" + std::to_string(getpid()) + "_" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string written(BuildVariant variant, const std::string& reference = "live_plot.js") {
    // The path is the same for each call within a test, so a second call overwrites the first
    // page; the returned text is a copy and stays valid.
    const std::string path = (dir_ / "live_plot.html").string();
    writeLivePage(path, reference, variant);
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  static std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
  }

  static std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    // The search resumes one character on, so overlapping matches count too.
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }

  std::filesystem::path dir_;
};

TEST_F(LivePage, FullPageHasItsFrameElementsAndOneInsertedReference) {
  const std::string page = written(BuildVariant::full, "file:///C:/data/live%20plot.js");
  EXPECT_TRUE(page.starts_with("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n  <meta charset=\"utf-8\">\n"));
  EXPECT_TRUE(page.ends_with("  </script>\n</body>\n</html>\n"));
  EXPECT_EQ(page.find('\r'), std::string::npos);
  EXPECT_EQ(page.find('@'), std::string::npos) << "a template mark was left in the page";
  EXPECT_EQ(count(page, "const dataScriptUrl = 'file:///C:/data/live%20plot.js';\n"), 1u);
  EXPECT_NE(page.find("  <script>\n    const dataScriptUrl = "), std::string::npos) << "the reference is the first statement";
  EXPECT_NE(page.find("<title>E-502 Live Plot</title>"), std::string::npos);
  EXPECT_NE(page.find("const viewStorageKey = 'e502_live_plot_view_v1';"), std::string::npos);
  for (const char* id : {"packetInfo", "timingInfo", "packetRateInfo", "zeroInfo", "zoomInfo", "updateInfo",
                         "staleInfo", "statusText", "zoomXIn", "zoomXOut", "zoomYIn", "zoomYOut", "resetZoom",
                         "autoZoom", "plot", "legendCh1", "legendCh2", "legendRss", "legendDi1"})
    EXPECT_EQ(count(page, std::string("id=\"") + id + "\""), 1u) << id;
  EXPECT_NE(page.find("<span id=\"legendRss\"><span class=\"sw\" style=\"background:#ee8a12\"></span>sqrt(CH1^2 + CH2^2)</span>"),
            std::string::npos);
  EXPECT_NE(page.find("<canvas id=\"plot\" width=\"1200\" height=\"620\"></canvas>"), std::string::npos);
}

// The basic page is the full page less exactly the lines that concern the magnitude trace.
TEST_F(LivePage, BasicPageDropsOnlyTheMagnitudeTraceLines) {
  const auto full = lines(written(BuildVariant::full));
  const auto basic = lines(written(BuildVariant::basic));
  const std::string basic_text = written(BuildVariant::basic);
  EXPECT_EQ(basic_text.find("legendRss"), std::string::npos);
  EXPECT_EQ(basic_text.find("rss"), std::string::npos);
  EXPECT_EQ(basic_text.find('@'), std::string::npos);

  // Walks both pages in step: a full line that equals the next unmatched basic line uses it up,
  // and the others count as dropped. If the basic page had a line of its own or a changed order, b
  // would stop there and stay short of basic.size().
  std::size_t b = 0;
  std::vector<std::string> dropped;
  for (const auto& line : full) {
    if (b < basic.size() && basic[b] == line) {
      ++b;
    } else {
      dropped.push_back(line);
    }
  }
  EXPECT_EQ(b, basic.size()) << "the basic page has a line the full page lacks";
  ASSERT_EQ(dropped.size(), 8u);
  for (const auto& line : dropped)
    EXPECT_TRUE(line.find("rss") != std::string::npos || line.find("Rss") != std::string::npos) << line;
}

TEST_F(LivePage, RewritingTruncatesThePreviousPage) {
  // This is the path that written() uses, so the page goes over the old content; without
  // truncation, leftover x's would follow a shorter page.
  const std::string path = (dir_ / "live_plot.html").string();
  { std::ofstream(path, std::ios::binary) << std::string(100000, 'x'); }
  const std::string page = written(BuildVariant::full);
  EXPECT_EQ(page.find('x' + std::string(10, 'x')), std::string::npos);
  EXPECT_TRUE(page.ends_with("</html>\n"));
}

TEST_F(LivePage, UnwritablePathNamesItInTheError) {
  // The directory "missing" is not created, so the open fails and the system's text for that error
  // ends the message.
  const std::string path = (dir_ / "missing" / "live_plot.html").string();
  try {
    writeLivePage(path, "live_plot.js", BuildVariant::full);
    FAIL() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()), "Cannot open live HTML for writing: " + path + " (No such file or directory)");
  }
}

}  // namespace
