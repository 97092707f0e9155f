#pragma once
// The application object and its life cycle: one GtkApplication per process that lets several
// copies of the program run side by side, with the program's callbacks at the three moments
// that matter (before any window, once launched, at termination) and SIGINT / SIGTERM turned
// into an orderly close on the main loop. Main thread.

#include <gtk/gtk.h>

#include <functional>
#include <string>

namespace window {

struct AppCallbacks {
  // The application object is registered and GTK is initialised; no window exists yet.
  std::function<void()> onLoad;
  // The application has finished launching: build menus and the main window here.
  std::function<void()> onLaunched;
  // The main loop is about to end.
  std::function<void()> onTerminate;
  // SIGINT or SIGTERM arrived (delivered on the main loop, never inside the signal handler).
  // Without a callback the application quits at once.
  std::function<void()> onQuitRequest;
};

// Runs the application until it quits and returns its exit status. The program's own command
// line is not handed to GTK (GApplication would refuse options it does not know), only the
// program name.
int RunApplication(const std::string& applicationId, const char* programName,
                   AppCallbacks callbacks);

// The running application, or null outside RunApplication.
GtkApplication* TheApplication();

// Ends the main loop of the running application; harmless without one.
void QuitApplication();

// Sets the exit status RunApplication returns (0 unless changed).
void SetExitStatus(int status);

}  // namespace window
