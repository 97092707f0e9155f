/*
 * Table-driven tests of ParseCommandLine: each row gives the arguments after the program name and
 * the screenshot path, no-io flag and frame-stats flag expected from them. The loop prepends a
 * program name, so the parser must skip argv[0].
 */
#include "host/app_args.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct ArgsCase {
  const char* name;
  std::vector<const char*> args;  // after the program name
  std::string screenshotPath;
  bool noIO;
  // Defaults to false so only the row passing --frame-stats sets it.
  bool frameStats = false;
};

// Rows pin that --screenshot takes the next argument whatever it says, so a following "--no-io"
// becomes the path, an empty path leaves screenshot mode off, and the last path given wins.
const ArgsCase kCases[] = {
    {"nothing", {}, "", false},
    {"screenshot then no-io", {"--screenshot", "a.png", "--no-io"}, "a.png", true},
    {"no-io then screenshot", {"--no-io", "--screenshot", "a.png"}, "a.png", true},
    {"screenshot without a path", {"--screenshot"}, "", false},
    {"screenshot without a path after no-io", {"--no-io", "--screenshot"}, "", true},
    {"unknown arguments ignored", {"-psn_0_1", "--no-io", "extra", "--verbose"}, "", true},
    {"frame statistics anywhere", {"--frame-stats", "--screenshot", "a.png"}, "a.png", false, true},
    {"screenshot takes any next text", {"--screenshot", "--no-io"}, "--no-io", false},
    {"empty path leaves screenshot mode off", {"--screenshot", ""}, "", false},
    {"later path replaces earlier",
     {"--screenshot", "a.png", "--screenshot", "b.png"},
     "b.png",
     false},
    {"path with blanks and quotes",
     {"--screenshot", "/tmp/my \"shots\"/a b.png"},
     "/tmp/my \"shots\"/a b.png",
     false},
};

TEST(CommandLine, ArgumentsReadInEitherOrderAndUnknownOnesAreIgnored) {
  for (const ArgsCase& c : kCases) {
    std::vector<const char*> argv = {"quelmora"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const iplug::CommandLine parsed =
        iplug::ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(parsed.screenshotPath, c.screenshotPath) << c.name;
    EXPECT_EQ(parsed.noIO, c.noIO) << c.name;
    EXPECT_EQ(parsed.frameStats, c.frameStats) << c.name;
  }
}

TEST(CommandLine, NullArgumentsAreSkipped) {
  // A null entry is stepped over and the argument after it still counts.
  const char* argv[] = {"quelmora", nullptr, "--no-io"};
  EXPECT_TRUE(iplug::ParseCommandLine(3, argv).noIO);
}

}  // namespace
