#include "ui/app_paths.h"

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

std::string NotOpenedText(const std::string& what, const std::string& path) {
  if (path.empty()) return "The program's files do not hold " + what + ".";
  return "Nothing on this computer could open " + what + ". It is here:\n" + path;
}

}  // namespace spectrum_ui
