#pragma once
// Plain rectangle arithmetic in interface points (origin top left, y down). Thread-neutral.

#include <cmath>

namespace spectrum_ui {

// A zero rectangle stands for something that is not shown: it contains no point.
struct Rect {
  float x = 0;
  float y = 0;
  float w = 0;
  float h = 0;

  float right() const { return x + w; }
  float bottom() const { return y + h; }
  // Half-open on the right and bottom so that touching rectangles never share a point.
  bool Contains(float px, float py) const { return px >= x && py >= y && px < x + w && py < y + h; }
  bool operator==(const Rect&) const = default;
};

// Nearest whole number, halves away from zero (2.5 -> 3, -2.5 -> -3), which is what every
// snapped edge and rounded coordinate of the interface uses.
inline float Rounded(float v) { return std::round(v); }

// Snaps each edge to a whole point, so neighbours keep their gap up to rounding and never
// overlap.
inline Rect Snapped(const Rect& r) {
  const float left = Rounded(r.x);
  const float top = Rounded(r.y);
  const float right = Rounded(r.x + r.w);
  const float bottom = Rounded(r.y + r.h);
  return {left, top, right - left, bottom - top};
}

}  // namespace spectrum_ui
