/*
 * Fills a CommandLine by exact matching of each argument and skips null entries; an unknown
 * argument matches no branch.
 */
#include "host/app_args.h"

#include <string_view>

namespace iplug {

CommandLine ParseCommandLine(int argc, const char* const* argv) {
  CommandLine result;
  for (int i = 1; i < argc; ++i) {
    if (argv[i] == nullptr) continue;
    const std::string_view arg = argv[i];
    if (arg == "--screenshot") {
      // The path consumes its argument, so that argument is never read as an option.
      if (i + 1 < argc && argv[i + 1] != nullptr) result.screenshotPath = argv[++i];
    } else if (arg == "--no-io") {
      result.noIO = true;
    } else if (arg == "--frame-stats") {
      result.frameStats = true;
    }
  }
  return result;
}

}  // namespace iplug
