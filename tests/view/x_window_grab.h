#pragma once
// Reads a window back from an X server, kept apart because Xlib's macros clash with C++ names.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace view_test {

// The pixels (0xRRGGBB, row by row) of the bottom width x height of the first mapped top-level
// window of that width and at least that height (the content below the window's menu bar);
// none when there is no such window.
std::optional<std::vector<std::uint32_t>> GrabWindow(const std::string& display, int width,
                                                     int height);

// The screen position of that content's top-left corner, for pointer events; none without such a
// window.
struct ScreenPoint {
  int x = 0;
  int y = 0;
};
std::optional<ScreenPoint> ContentOrigin(const std::string& display, int width, int height);

}  // namespace view_test
