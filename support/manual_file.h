#pragma once
// Where the program's manual is. Thread-neutral.

#include <string>

namespace kelsarn_files {

// The manual: the README shipped with the program (the build and the installation place it
// beside the program's fonts; the source tree's serves programs run from elsewhere in the build
// tree); empty when there is none.
std::string ManualFile();

}  // namespace kelsarn_files
