// The Linux archives and packages as cpack makes them, unpacked as a user would without root
// (tar -x, dpkg-deb -x): what each holds and declares, and that a packaged tool finds the
// simulated module exactly when that component is unpacked beside it.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/tool_runner.h"

namespace {

namespace fs = std::filesystem;

// Set by the build. The package file names, the simulator's dependency and the manual page titles
// are all compared with it.
const std::string kVersion = PROJECT_VERSION_TEXT;
// A tool added to the packages must be added here too: the expected contents and the manual page
// test both go through this list.
const std::vector<std::string> kTools = {"corvane", "corvane-basic", "tessira", "tessira-basic", "corvane-recover"};

// Standard output of a shell command, which must succeed.
std::string outputOf(const std::string& command) {
  // Only standard output is collected; what the command writes to standard error goes to the
  // test's own. A failure is recorded but does not end the test, and the caller gets whatever text
  // had come by then.
  std::string text;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot run " << command;
    return text;
  }
  char chunk[4096];
  // Appends exactly the bytes read, so a short read or a zero byte in the output does no harm. The
  // loop ends at the first read that gives nothing.
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) text.append(chunk, n);
  // pclose waits for the command and gives its wait status, not the plain exit code: an exit with
  // 1 shows as 256 in the message.
  const int status = pclose(pipe);
  if (status != 0) ADD_FAILURE() << command << " ended with status " << status;
  return text;
}

// Inside single quotes the shell leaves blanks and $ as they are. The path itself must not contain
// a single quote.
std::string quoted(const std::string& path) { return "'" + path + "'"; }

// An archive is a .tar.gz unpacked straight into a prefix; a package is a .deb whose files lie
// under usr/.
enum class Format { archive, package };
void PrintTo(Format format, std::ostream* out) { *out << (format == Format::archive ? "archive" : "package"); }

std::string packagePath(Format format, const std::string& component) {
  // Asked of dpkg once, at the first call, and kept for later ones. The newline at the end of its
  // answer is cut off, as it would otherwise end up in the file name.
  static const std::string architecture = [] {
    std::string text = outputOf("dpkg --print-architecture");
    return text.substr(0, text.find('\n'));
  }();
  if (format == Format::archive) return std::string(PACKAGE_DIR) + "/corvane-tessira-" + kVersion + "-Linux-" + component + ".tar.gz";
  // The tools package carries the plain name, while the tools archive keeps its component suffix.
  // The simulator has the suffix in both.
  const std::string name = component == "tools" ? "corvane-tessira" : "corvane-tessira-" + component;
  return std::string(PACKAGE_DIR) + "/" + name + "_" + kVersion + "_" + architecture + ".deb";
}

// Paths under the prefix the component installs into (/usr for a package).
std::set<std::string> componentFiles(const std::string& component) {
  // These sets are compared for equality, so a file newly installed by either component has to be
  // added here.
  std::set<std::string> files;
  if (component == "tools") {
    for (const std::string& tool : kTools) {
      files.insert("bin/" + tool);
      files.insert("share/man/man1/" + tool + ".1.gz");
    }
    return files;
  }
  files = {"lib/corvane-tessira/libx502api.so", "lib/corvane-tessira/libe502api.so",
           "share/corvane-tessira/simulator/README.md"};
  // Read from the source folder, so a new .txt scenario is expected in the package without a
  // change here. Files with other extensions there are not expected to be packed.
  for (const auto& entry : fs::directory_iterator(SCENARIO_DIR))
    if (entry.path().extension() == ".txt")
      files.insert("share/corvane-tessira/simulator/scenarios/" + entry.path().filename().string());
  return files;
}

// The regular files of a listing in `tar -tv` form, which dpkg-deb -c prints too.
std::set<std::string> regularFiles(const std::string& listing) {
  std::set<std::string> files;
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    // The first character of the mode column is "-" for a regular file. Folders and symbolic links
    // are dropped, so a library packed only as a link would be missing from the result.
    if (!line.starts_with("-")) continue;
    // The path is the text after the last blank, which works as long as no packed path contains
    // one. "./usr/bin/corvane" becomes "usr/bin/corvane".
    std::string path = line.substr(line.rfind(' ') + 1);
    files.insert(path.starts_with("./") ? path.substr(2) : path);
  }
  return files;
}

// Unpacks the components into a fresh folder; returns the prefix that holds bin/.
std::string unpack(Format format, const std::vector<std::string>& components) {
  // All components go into the same folder, so the simulator's lib/ lands beside the tools' bin/
  // as in a real installation. dpkg-deb -x only extracts: it checks no dependencies, which lets
  // the tools and the simulator be unpacked separately.
  const std::string dir = makeTempDir();
  for (const std::string& component : components) {
    const std::string file = quoted(packagePath(format, component));
    outputOf(format == Format::archive ? "tar -xzf " + file + " -C " + quoted(dir) : "dpkg-deb -x " + file + " " + quoted(dir));
  }
  return format == Format::archive ? dir : dir + "/usr";
}

TEST(LinuxPackages, AreOneArchiveAndOnePackageAComponent) {
  std::set<std::string> made;
  // Subfolders are skipped, so only finished files count. A package left over from another version
  // makes the test fail.
  for (const auto& entry : fs::directory_iterator(PACKAGE_DIR))
    if (entry.is_regular_file()) made.insert(entry.path().string());
  std::set<std::string> expected;
  // Two formats of two components: four files.
  for (Format format : {Format::archive, Format::package})
    for (const char* component : {"tools", "simulator"}) expected.insert(packagePath(format, component));
  EXPECT_EQ(made, expected);
}

TEST(LinuxPackages, HoldTheirComponentsFilesAndNothingElse) {
  for (const char* component : {"tools", "simulator"}) {
    SCOPED_TRACE(component);
    const std::set<std::string> expected = componentFiles(component);
    EXPECT_EQ(regularFiles(outputOf("tar -tvzf " + quoted(packagePath(Format::archive, component)))), expected);
    // The archive's paths start at the prefix itself, the package's at the root, hence the added
    // usr/.
    std::set<std::string> under_usr;
    for (const std::string& path : expected) under_usr.insert("usr/" + path);
    EXPECT_EQ(regularFiles(outputOf("dpkg-deb -c " + quoted(packagePath(Format::package, component)))), under_usr);
  }
}

// Package name -> version constraint, from a Depends field such as "libc6 (>= 2.34), libfoo".
std::map<std::string, std::string> dependsOf(const std::string& component) {
  std::map<std::string, std::string> depends;
  std::istringstream field(outputOf("dpkg-deb -f " + quoted(packagePath(Format::package, component)) + " Depends"));
  for (std::string item; std::getline(field, item, ',');) {
    // Items after the first begin with the blank that follows the comma, and the last one ends
    // with the newline dpkg-deb prints. Both are trimmed so that the name can serve as a key.
    item.erase(0, item.find_first_not_of(" \n"));
    item.erase(item.find_last_not_of(" \n") + 1);
    const std::size_t open = item.find(" (");
    // For "libc6 (>= 2.34)", 15 characters with the bracket's blank at 5, the constraint is the 15
    // - 5 - 3 = 7 characters from 7: ">= 2.34". A name without brackets gets an empty constraint.
    depends[item.substr(0, open)] = open == std::string::npos ? "" : item.substr(open + 2, item.size() - open - 3);
  }
  return depends;
}

// The library dependencies come from dpkg-shlibdeps, which gives each a lowest version.
TEST(LinuxPackages, DeclareTheLibrariesTheirFilesLinkAndTheSimulatorTheTools) {
  const std::map<std::string, std::string> tools = dependsOf("tools");
  for (const char* library : {"libc6", "libstdc++6"}) {
    // Fatal, because at() on the next line would throw for a library that is not there.
    ASSERT_TRUE(tools.count(library)) << library;
    EXPECT_TRUE(tools.at(library).starts_with(">= ")) << library << " " << tools.at(library);
  }
  // The dependency goes one way only: the tools must be installable without the simulator.
  EXPECT_EQ(tools.count("corvane-tessira-simulator"), 0u);

  const std::map<std::string, std::string> simulator = dependsOf("simulator");
  ASSERT_TRUE(simulator.count("corvane-tessira"));
  // An exact version, not a lowest one, so the simulator can only be installed with the tools of
  // the same release.
  EXPECT_EQ(simulator.at("corvane-tessira"), "= " + kVersion);
  ASSERT_TRUE(simulator.count("libc6"));
  EXPECT_TRUE(simulator.at("libc6").starts_with(">= ")) << simulator.at("libc6");
}

// A packaged tool with nothing from the build: no LD_LIBRARY_PATH, and its own scenario files.
ToolInvocation packagedRun(const std::string& prefix, const std::string& tool, const std::vector<std::string>& args,
                           const std::string& scenario) {
  ToolInvocation invocation;
  invocation.executable = prefix + "/bin/" + tool;
  invocation.args = args;
  // The variables are given explicitly, so that values set for testing the build's own binaries do
  // not reach a packaged tool. A scenario is looked up below the prefix, which also shows that the
  // packed scenario files can be used.
  invocation.env = {{"LD_LIBRARY_PATH", ""},
                    {"E502_SIM_TRACE", ""},
                    {"E502_SIM_SCENARIO", scenario.empty() ? "" : prefix + "/share/corvane-tessira/simulator/scenarios/" + scenario}};
  return invocation;
}

// Each test below runs once for the archives and once for the packages.
class PackagedTool : public testing::TestWithParam<Format> {};

TEST_P(PackagedTool, RunsAgainstTheSimulatorUnpackedBesideIt) {
  const std::string prefix = unpack(GetParam(), {"tools", "simulator"});
  struct Run {
    const char* tool;
    std::vector<std::string> args;
    const char* scenario;
    const char* output;
  };
  // The first run names no scenario and the second names a packed one, so both ways of starting
  // the simulator are covered.
  for (const Run& run : {Run{"corvane", {"packet_limit:2"}, "", "capture.csv"},
                         Run{"tessira", {"windows:10"}, "gate_defaults.txt", "tessira.csv"}}) {
    SCOPED_TRACE(run.tool);
    const ToolResult result = runTool(packagedRun(prefix, run.tool, run.args, run.scenario));
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_NE(result.out.find(std::string("CSV: ") + run.output + "\n"), std::string::npos) << result.out;
    // More than 100 bytes, so a CSV that was created but left empty does not pass.
    EXPECT_GT(readFile(result.working_dir + "/" + run.output).size(), 100u);
  }
}

// Not even from the folder it runs in, which here holds the simulated libraries. (A tool that
// found them would end after one packet or window.)
TEST_P(PackagedTool, WithoutTheSimulatorFailsToBind) {
  const std::string prefix = unpack(GetParam(), {"tools"});
  for (const auto& [tool, limit] : {std::pair{"corvane", "packet_limit:1"}, std::pair{"tessira", "windows:1"}}) {
    SCOPED_TRACE(tool);
    ToolInvocation invocation = packagedRun(prefix, tool, {limit}, "");
    // The folder is chosen here, before the run, because the libraries have to be in it when the
    // tool starts.
    invocation.working_dir = makeTempDir();
    for (const char* library : {"libx502api.so", "libe502api.so"})
      fs::copy_file(std::string(TOOL_DIR) + "/" + library, invocation.working_dir + "/" + library);
    const ToolResult result = runTool(invocation);
    EXPECT_EQ(result.exit_code, 1);
    // The exact message and the empty output below show that the tool stopped at loading the
    // library, not at some later step that also exits with 1.
    EXPECT_EQ(result.err, "Error: Cannot load libx502api.so\n");
    EXPECT_EQ(result.out, "");
  }
}

// The names become the test suffixes, which GoogleTest allows to hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(ArchiveAndPackage, PackagedTool, testing::Values(Format::archive, Format::package),
                         [](const testing::TestParamInfo<Format>& format) {
                           return format.param == Format::archive ? std::string("Archive") : std::string("Package");
                         });

// The roff text back to plain text: the page escapes only backslashes, hyphens and leading dots.
std::string unescaped(const std::string& roff) {
  std::string text;
  for (std::size_t i = 0; i < roff.size(); ++i) {
    // A backslash that is the very last character has nothing to escape and is kept as it is.
    if (roff[i] != '\\' || i + 1 == roff.size()) {
      text += roff[i];
      continue;
    }
    // The character after the backslash is consumed together with it: "e" stands for a backslash,
    // "&" for nothing, and any other character for itself. So "a\-b" gives "a-b", and "\&.x" gives
    // ".x".
    const char next = roff[++i];
    if (next == 'e') text += '\\';
    else if (next != '&') text += next;
  }
  return text;
}

TEST(PackagedManPages, AreTheToolsUsageTexts) {
  const std::string prefix = unpack(Format::package, {"tools"});
  for (const std::string& tool : kTools) {
    SCOPED_TRACE(tool);
    const std::string page = outputOf("gzip -dc " + quoted(prefix + "/share/man/man1/" + tool + ".1.gz"));
    ToolInvocation invocation = packagedRun(prefix, tool, {"--help"}, "");
    // The usage text is to be compared with a page that uses the bare name, so the tool is started
    // under that name and not under its path in the temporary folder.
    invocation.program_name = tool;
    const std::string usage = runTool(invocation).out;
    // An empty usage text would equal an empty block in the page and prove nothing.
    ASSERT_NE(usage, "");

    std::string title = tool;
    // toupper is undefined for negative values, hence the cast through unsigned char. Hyphens
    // stay: "corvane-basic" becomes "CORVANE-BASIC".
    for (char& c : title) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(unescaped(page.substr(0, page.find('\n'))), ".TH " + title + " 1 \"\" \"" + tool + " " + kVersion + "\" \"User Commands\"");
    EXPECT_NE(unescaped(page).find("\n.SH NAME\n" + tool + " - "), std::string::npos);
    // Searched in the page as it stands, before unescaping: leading dots of the text are still
    // escaped there, so a usage line that looks like one of these requests cannot be taken for it.
    const std::size_t start = page.find("\n.nf\n");
    const std::size_t end = page.find("\n.fi\n");
    ASSERT_NE(start, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    // The 5 skips the newline, ".nf" and its newline. The end takes in the newline before ".fi",
    // since it closes the last usage line. In "X\n.nf\nab\n.fi\n" the start is 1 and the end 8, so
    // the 9 - 6 = 3 characters from 6 are "ab" and its newline.
    EXPECT_EQ(unescaped(page.substr(start + 5, end + 1 - (start + 5))), usage);
  }
}

}  // namespace
