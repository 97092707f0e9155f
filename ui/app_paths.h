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

// The manual: the README shipped with the program (among its resources when installed, the
// source tree's when run from the build tree); empty when there is none.
std::string ManualFile();

}  // namespace spectrum_ui
