#pragma once
// The program's version, as the build names it: the project's version in CMakeLists.txt is its
// only spelling.

namespace spectrum_ui {

extern const char kVersionText[];   // "1.11": the about card, the health log, crash reports
extern const char kVersionLabel[];  // "v1.11": the status line

}  // namespace spectrum_ui
