#pragma once
// The program's own command line: "--screenshot PATH", "--no-io" and "--frame-stats"; every
// other argument is ignored. Thread-neutral.

#include <string>

namespace iplug {

struct CommandLine {
  std::string screenshotPath;  // non-empty: screenshot mode
  bool noIO = false;
  // Once a second, print how many frames the window drew in that second (for the program
  // benchmark).
  bool frameStats = false;
};

// Scans argv[1..argc-1]. "--screenshot" takes the next argument as its path, whatever it is
// (an empty one leaves screenshot mode off); as the last argument it is ignored. "--no-io" may
// stand anywhere, and so may "--frame-stats". Options may repeat; a later path replaces an
// earlier one.
CommandLine ParseCommandLine(int argc, const char* const* argv);

}  // namespace iplug
