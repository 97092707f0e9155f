#pragma once
// The program's own command line: "--screenshot PATH" and "--no-io"; every other argument is
// ignored. Thread-neutral.

#include <string>

namespace iplug {

struct CommandLine {
  std::string screenshotPath;  // non-empty: screenshot mode
  bool noIO = false;
};

// Scans argv[1..argc-1]. "--screenshot" takes the next argument as its path, whatever it is
// (an empty one leaves screenshot mode off); as the last argument it is ignored. "--no-io" may
// stand anywhere. Options may repeat; a later path replaces an earlier one.
CommandLine ParseCommandLine(int argc, const char* const* argv);

}  // namespace iplug
