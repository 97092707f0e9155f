#pragma once
// Tells a single press from the second press of a double click. Platform-free so that the
// GTK window and the headless backend classify clicks the same way. Main thread.

#include <cstdint>

namespace iplug::igraphics {

enum class ClickKind { Single, Double };

struct ClickSeries {
  // The desktop's double-click time and distance (GTK's defaults until the backend reads them).
  std::int64_t doubleClickMs = 400;
  float doubleClickDistance = 5.f;

  std::int64_t lastPressMs = 0;
  float lastX = 0.f;
  float lastY = 0.f;
  bool havePress = false;
  bool lastWasDouble = false;
};

// Classifies a press at time timeMs (milliseconds, any monotonic origin) at (x, y). A press
// within the double-click time and distance of a single press is a double click; the press after
// a double click starts a new series, so a triple click is a double click and a single one.
ClickKind ClassifyPress(ClickSeries& series, std::int64_t timeMs, float x, float y);

// Forgets the series, so the next press is a single one (after a cancelled drag, say).
void ResetClickSeries(ClickSeries& series);

}  // namespace iplug::igraphics
