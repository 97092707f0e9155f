#include "ui/app_paths.h"

#include <filesystem>
#include <system_error>

#include "platform/igraphics/resource_paths.h"
#include "support/app_files.h"

namespace spectrum_ui {

namespace {

// The other files sit in the folder of the colour file, so they all move together.
std::string BesideColourFile(const char* name) {
  const std::string colours = DefaultColourFile();
  if (colours.empty()) return {};
  return kelsarn_files::FolderOf(colours) + "/" + name;
}

}  // namespace

std::string DefaultColourFile() { return kelsarn_files::AppDataPath("colours.cfg"); }
std::string DefaultPresetFile() { return BesideColourFile("presets.cfg"); }
std::string DefaultRemoteFile() { return BesideColourFile("remote.cfg"); }
std::string DefaultSavedColoursFile() { return BesideColourFile("my-colours.cfg"); }

std::string ManualFile() {
  const std::string shipped = iplug::igraphics::FindResourceFile("README.md");
  if (!shipped.empty()) return shipped;
#ifdef QUELMORA_SOURCE_DIR
  const std::filesystem::path source = std::filesystem::path(QUELMORA_SOURCE_DIR) / "README.md";
  std::error_code ec;
  if (std::filesystem::is_regular_file(source, ec)) return source.string();
#endif
  return {};
}

std::string NotOpenedText(const std::string& what, const std::string& path) {
  if (path.empty()) return "The program's files do not hold " + what + ".";
  return "Nothing on this computer could open " + what + ". It is here:\n" + path;
}

}  // namespace spectrum_ui
