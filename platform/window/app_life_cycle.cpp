/*
 * Runs one GtkApplication through g_application_run and passes its startup, activate and shutdown
 * signals, plus SIGINT and SIGTERM, to the program's callbacks. The run's state lives in an AppRun
 * on RunApplication's stack, which the handlers reach through gRun. A nested run saves the outer
 * pointer and puts it back on return. Activation calls onLaunched only the first time; later
 * activations present the active window. QuitApplication and SetExitStatus act on the current run
 * and do nothing when there is none.
 */
#include "platform/window/app_life_cycle.h"

#include <glib-unix.h>
#include <signal.h>

#include <utility>

namespace window {
namespace {

struct AppRun {
  GtkApplication* app = nullptr;
  AppCallbacks callbacks;
  bool launched = false;
  int exitStatus = 0;
  guint sigintSource = 0;
  guint sigtermSource = 0;
};

AppRun* gRun = nullptr;

gboolean OnQuitSignal(gpointer) {
  // Returning G_SOURCE_CONTINUE keeps the source installed, so every later SIGINT or SIGTERM asks
  // to quit again.
  if (gRun == nullptr) return G_SOURCE_CONTINUE;
  if (gRun->callbacks.onQuitRequest) {
    gRun->callbacks.onQuitRequest();
  } else {
    g_application_quit(G_APPLICATION(gRun->app));
  }
  return G_SOURCE_CONTINUE;
}

void OnStartup(GApplication*, gpointer) {
  if (gRun->callbacks.onLoad) gRun->callbacks.onLoad();
}

void OnActivate(GApplication* app, gpointer) {
  // A second activation (another launch reaching this process) only raises what is there.
  if (gRun->launched) {
    if (GtkWindow* w = gtk_application_get_active_window(GTK_APPLICATION(app)))
      gtk_window_present(w);
    return;
  }
  gRun->launched = true;
  // The application stays alive while the program decides; the main window holds it after.
  g_application_hold(app);
  if (gRun->callbacks.onLaunched) gRun->callbacks.onLaunched();
  g_application_release(app);
}

void OnShutdown(GApplication*, gpointer) {
  if (gRun->callbacks.onTerminate) gRun->callbacks.onTerminate();
}

}  // namespace

int RunApplication(const std::string& applicationId, const char* programName,
                   AppCallbacks callbacks) {
  AppRun run;
  run.callbacks = std::move(callbacks);
  // An invalid id becomes null, which gtk_application_new accepts as "no id".
  const char* id = g_application_id_is_valid(applicationId.c_str()) ? applicationId.c_str()
                                                                       : nullptr;
  run.app = gtk_application_new(id, G_APPLICATION_NON_UNIQUE);
  AppRun* previous = gRun;
  gRun = &run;
  g_signal_connect(run.app, "startup", G_CALLBACK(OnStartup), nullptr);
  g_signal_connect(run.app, "activate", G_CALLBACK(OnActivate), nullptr);
  g_signal_connect(run.app, "shutdown", G_CALLBACK(OnShutdown), nullptr);
  run.sigintSource = g_unix_signal_add(SIGINT, OnQuitSignal, nullptr);
  run.sigtermSource = g_unix_signal_add(SIGTERM, OnQuitSignal, nullptr);

  // argc is 1: GTK sees only the program name, never the program's own options.
  char* argv[] = {const_cast<char*>(programName ? programName : "quelmora"), nullptr};
  const int status = g_application_run(G_APPLICATION(run.app), 1, argv);

  g_source_remove(run.sigintSource);
  g_source_remove(run.sigtermSource);
  g_object_unref(run.app);
  gRun = previous;
  // A non-zero status from g_application_run takes precedence over the one set through
  // SetExitStatus.
  return status != 0 ? status : run.exitStatus;
}

GtkApplication* TheApplication() { return gRun ? gRun->app : nullptr; }

void QuitApplication() {
  if (gRun != nullptr) g_application_quit(G_APPLICATION(gRun->app));
}

void SetExitStatus(int status) {
  if (gRun != nullptr) gRun->exitStatus = status;
}

}  // namespace window
