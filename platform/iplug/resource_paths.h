#pragma once
// Finds the program's resource files (fonts, the manual) wherever the program runs from: an
// installed tree, the build tree or the source tree. Thread-neutral.

#include <string>

namespace iplug {

// The path of a resource file by name, or the name itself when it is an absolute path; empty
// when no candidate exists. Looked up, in order: $QUELMORA_RESOURCES, the program's folder and
// its resources/ and ../resources/ and ../share/quelmora/ folders, the source tree's resources/.
std::string FindResourceFile(const std::string& name);

}  // namespace iplug
