#pragma once
// The host's message boxes ("Please check the audio settings", ...). The host only asks for a
// box; the program installs the poster that shows it from its main loop, so a box is never
// opened from inside a device call or a callback. At most one box is open: a request while one
// is waiting or open is dropped.

#include <functional>
#include <string>

namespace iplug {

// Shows a box with one OK button later, from the main loop, and calls `closed` once it is gone.
using MessageBoxPoster = std::function<void(const std::string& text, const std::string& title,
                                            std::function<void()> closed)>;

// Main thread. Replaces the poster; an empty one restores the default, which writes the title
// and the text as one line on the standard error stream and counts as closed at once.
void SetMessageBoxPoster(MessageBoxPoster poster);

// Main thread. Asks for a box; false when one is already waiting or open (the request is
// dropped).
bool PostMessageBox(const std::string& text, const std::string& title);

// Any thread. Whether a box is waiting or open.
bool IsMessageBoxPending();

}  // namespace iplug
