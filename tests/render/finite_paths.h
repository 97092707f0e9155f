#pragma once
// Counts the renderer calls that were handed a coordinate, size or width that is not a number
// or infinite. The render tests are linked so that every path, paint, scissor and text call of
// the drawing code passes through a counting wrapper on its way to the renderer (which would
// silently drop such a call), so a test can tell that a picture held no undefined geometry.
// The text wrapper also keeps what was written, so a test can read a picture's texts.

#include <string>
#include <vector>

namespace render_test {

// Calls with a non-finite argument since the last reset.
int NonFiniteCalls();
void ResetNonFiniteCalls();
// The name of the first such call since the last reset, or "".
const char* FirstNonFiniteCall();

// One text as drawn: code points drawn one after another on the same line, each starting where
// the one before ended (plus at most `kTrackingGap` of tracking), form one text. Coordinates are
// in the user space of the call (before any transform); `right` is where its last code point ends.
struct DrawnText {
  std::string text;
  float x = 0;
  float y = 0;
  float right = 0;
};
inline constexpr float kTrackingGap = 4;
// Texts drawn since the last reset, in drawing order (also those a scissor hides).
const std::vector<DrawnText>& DrawnTexts();
void ResetDrawnTexts();
// The first text since the last reset that reads `text` and lies below `top`, or null.
const DrawnText* FindDrawnText(const std::string& text, float top = -1e9f);

}  // namespace render_test
