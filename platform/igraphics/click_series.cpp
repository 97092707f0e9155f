/*
 * Decides whether each press is a single press or the second press of a double click, using the
 * time and position of the previous press stored in a ClickSeries, and updates that record on
 * every call.
 */
#include "platform/igraphics/click_series.h"

#include <cmath>

namespace iplug::igraphics {

ClickKind ClassifyPress(ClickSeries& series, std::int64_t timeMs, float x, float y) {
  const std::int64_t elapsed = timeMs - series.lastPressMs;
  const bool near = std::fabs(x - series.lastX) <= series.doubleClickDistance &&
                    std::fabs(y - series.lastY) <= series.doubleClickDistance;
  // For example, with the defaults a press at 0 ms and one at 300 ms within 5 points gives Double.
  // A third press at 500 ms gives Single because lastWasDouble is set. A negative elapsed time
  // never counts.
  const bool isDouble = series.havePress && !series.lastWasDouble && elapsed >= 0 &&
                        elapsed <= series.doubleClickMs && near;
  series.havePress = true;
  series.lastPressMs = timeMs;
  series.lastX = x;
  series.lastY = y;
  series.lastWasDouble = isDouble;
  return isDouble ? ClickKind::Double : ClickKind::Single;
}

void ResetClickSeries(ClickSeries& series) {
  // Time and position stay as they are; while havePress is false the next call never uses them.
  series.havePress = false;
  series.lastWasDouble = false;
}

}  // namespace iplug::igraphics
