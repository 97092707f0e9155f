#pragma once
// Message boxes over a parent window. A box never blocks the caller: it is shown and the
// answer arrives through a callback once the user closes it, so a box can be asked for from
// anywhere on the main thread without running a nested main loop. Main thread.

#include <gtk/gtk.h>

#include <functional>
#include <string>

namespace window {

enum class MessageButtons { Ok, YesNo };
enum class MessageAnswer { Ok, Yes, No, Closed };

// Shows a modal message box (transient for parent when given). Text and title are made valid
// UTF-8 first. `done` runs once, after the box is gone; the box is returned so that tests can
// answer it.
GtkWidget* ShowMessageBox(GtkWindow* parent, const std::string& text, const std::string& title,
                          MessageButtons buttons, std::function<void(MessageAnswer)> done);

// Answers an open box as if the user had pressed the button (tests, and closing on exit).
void AnswerMessageBox(GtkWidget* box, MessageAnswer answer);

}  // namespace window
