#pragma once
// Where the interface's settings files live: all of them beside each other in the program's one
// data folder. Every path is empty without a home folder, and then nothing is read or written.
// Thread-neutral.

#include <string>

namespace spectrum_ui {

std::string DefaultColourFile();        // "colours.cfg"
std::string DefaultPresetFile();        // "presets.cfg"
std::string DefaultRemoteFile();        // "remote.cfg"
std::string DefaultSavedColoursFile();  // "my-colours.cfg"

// What a box says when the desktop could not open a file or folder of ours (nothing on the
// machine handles it): where it is, so the user can open it by hand. `what` names it ("the
// manual"); an empty path says that the file is missing.
std::string NotOpenedText(const std::string& what, const std::string& path);

}  // namespace spectrum_ui
