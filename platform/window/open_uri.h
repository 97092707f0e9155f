#pragma once
// Opens an address (web, mail, file or folder URI) in the desktop's application for it, through
// GTK, never a shell command. Main thread.

#include <gtk/gtk.h>

#include <string>

namespace window {

// False, with the reason on the standard error stream, when nothing on the machine handles the
// address or the launch fails; the caller then tells the user where the file is.
bool OpenUri(GtkWindow* parent, const std::string& uri);

}  // namespace window
