#pragma once
// Counts the renderer calls that were handed a coordinate, size or width that is not a number
// or infinite. The render tests are linked so that every path, paint, scissor and text call of
// the drawing code passes through a counting wrapper on its way to the renderer (which would
// silently drop such a call), so a test can tell that a picture held no undefined geometry.

namespace render_test {

// Calls with a non-finite argument since the last reset.
int NonFiniteCalls();
void ResetNonFiniteCalls();
// The name of the first such call since the last reset, or "".
const char* FirstNonFiniteCall();

}  // namespace render_test
