#pragma once
// The host's message boxes ("Please check the audio settings", the About box, the screenshot's
// question, ...). The host only asks for a box; the program installs the poster that shows it
// from its main loop, so a box is never opened from inside a device call or a callback. One box
// is open at a time: a box asked for while another is open waits its turn, and the boxes are
// shown one after another in the order they were asked for.

#include <functional>
#include <string>

namespace iplug {

enum class BoxButtons { Ok, YesNo };

// Shows a box later, from the main loop, and calls `closed` once it is gone: with true when a
// Yes/No box was answered Yes, else false.
using MessageBoxPoster =
    std::function<void(const std::string& text, const std::string& title, BoxButtons buttons,
                       std::function<void(bool yes)> closed)>;

// At most this many boxes wait behind the open one; a box beyond them is dropped with a line
// on the standard error stream.
inline constexpr int kMaxWaitingBoxes = 8;

// Main thread. Replaces the poster; an empty one restores the default, which writes the title
// and the text as one line on the standard error stream and counts as closed at once (a Yes/No
// box as answered No). Boxes of the old poster, open or waiting, are forgotten.
void SetMessageBoxPoster(MessageBoxPoster poster);

// Main thread. Asks for a box with one OK button; false when the same box is already open or
// waiting (it is not shown twice) or too many boxes wait.
bool PostMessageBox(const std::string& text, const std::string& title);

// Main thread. Asks a Yes/No question; `answered` runs once with the answer (false also when
// the box is closed otherwise or cannot be shown). False when the question was dropped.
bool AskYesNo(const std::string& text, const std::string& title,
              std::function<void(bool yes)> answered);

// Main thread. Whether a box is open or waiting.
bool IsMessageBoxPending();

}  // namespace iplug
