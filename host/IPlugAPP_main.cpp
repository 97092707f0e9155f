// The program entry of the stand-alone analyser and its application life cycle: the host and
// its audio come first, then the menus and the main window; the window's end ends the program.

#include <gtk/gtk.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "host/app_args.h"
#include "host/input_watch.h"
#include "host/iplug_app_host.h"
#include "host/main_window.h"
#include "host/message_box.h"
#include "host/stream_closer.h"
#include "platform/igraphics/editor_delegate.h"
#include "platform/nanovg/nanovg_layer.h"
#include "platform/window/app_life_cycle.h"
#include "platform/window/framework_timers.h"
#include "platform/window/menus.h"
#include "platform/window/screenshot.h"
#include "plugin/editor_layout.h"
#include "plugin/spectrum_analyzer.h"
#include "support/kelsarn_health.h"
#include "view/analyzer_view.h"

namespace {

using iplug::IPlugAPPHost;

struct Program {
  iplug::CommandLine args;
  std::unique_ptr<iplug::MainWindow> mainWindow;
};

Program* gProgram = nullptr;

GtkWindow* OpenMainWindow() {
  return gProgram && gProgram->mainWindow && gProgram->mainWindow->IsOpen()
             ? gProgram->mainWindow->Window()
             : nullptr;
}

// Before any window: the host, its settings, devices and stream.
void OnLoad() {
  IPlugAPPHost* host = IPlugAPPHost::Create();
  if (!gProgram->args.screenshotPath.empty()) {
    host->screenshotPath = gProgram->args.screenshotPath;
    host->noIO = true;
  } else if (gProgram->args.noIO) {
    host->noIO = true;
  }
  iplug::InstallHostMessageBoxes(OpenMainWindow);
  if (host->Init()) {
    kelsarn_health::BusyMark busy("audio stream open");
    host->TryToChangeAudio();
  }
}

// The plug-in's own editor, opened and closed through its editor delegate: closing it keeps the
// window's size in the plug-in and saves the session.
iplug::MainWindowEditor EditorFor(SpectrumAnalyzer& plug) {
  iplug::MainWindowEditor editor;
  editor.width = plug.GetEditorWidth();
  editor.height = plug.GetEditorHeight();
  editor.minWidth = plug.GetMinWidth();
  editor.maxWidth = plug.GetMaxWidth();
  editor.minHeight = plug.GetMinHeight();
  editor.maxHeight = plug.GetMaxHeight();
  editor.open = [&plug](GtkContainer* parent) {
    return static_cast<GtkWidget*>(iplug::igraphics::OpenWindow(plug, parent));
  };
  editor.close = [&plug] { iplug::igraphics::CloseWindow(plug); };
  // The graphics layer follows its view's allocation itself.
  editor.resized = nullptr;
  editor.capture = [&plug]() -> cairo_surface_t* {
    iplug::igraphics::IGraphics* graphics = plug.GetUI();
    if (graphics == nullptr) return nullptr;
    graphics->Draw();
    cairo_surface_t* backBuffer = graphics->GetBackBuffer();
    return backBuffer != nullptr ? cairo_surface_reference(backBuffer) : nullptr;
  };
  return editor;
}

// The main window's outer frame, as the wrapper resizes it for the editor.
iplug::HostMainWindow HostWindowHooks() {
  iplug::HostMainWindow hooks;
  hooks.readFrame = [](iplug::WindowRect& content, iplug::WindowRect& outer) {
    iplug::MainWindow* w = gProgram->mainWindow.get();
    if (w == nullptr || !w->IsOpen()) return false;
    gtk_window_get_position(w->Window(), &outer.x, &outer.y);
    gtk_window_get_size(w->Window(), &outer.width, &outer.height);
    content = outer;
    content.height = outer.height - w->FrameHeight();
    return true;
  };
  hooks.setOuterFrame = [](const iplug::WindowRect& outer) {
    iplug::MainWindow* w = gProgram->mainWindow.get();
    if (w != nullptr && w->IsOpen()) gtk_window_resize(w->Window(), outer.width, outer.height);
  };
  return hooks;
}

// Launched: menus and the main window with the editor.
void OnLaunched() {
  GtkApplication* app = window::TheApplication();
  window::InstallMenuCommands(app, iplug::HostMenuTemplate(), [](int command) {
    if (gProgram->mainWindow) gProgram->mainWindow->Command(command);
  });
  IPlugAPPHost* host = IPlugAPPHost::sInstance.get();
  if (host == nullptr || !host->plug) return;
  SpectrumAnalyzer& plug = AnalyzerOf(*host->plug);
  gProgram->mainWindow =
      std::make_unique<iplug::MainWindow>(app, host, EditorFor(plug), host->screenshotPath, [] {
        // The window is gone and the editor closed: the host (stream, MIDI, plug-in) goes next,
        // and with it the program.
        if (IPlugAPPHost* h = IPlugAPPHost::sInstance.get(); h && h->plug)
          h->plug->SetHostMainWindow({});
        IPlugAPPHost::sInstance.reset();
        window::QuitApplication();
      });
  plug.SetHostMainWindow(HostWindowHooks());
  if (gProgram->args.frameStats) {
    g_timeout_add_seconds(
        1,
        [](gpointer) -> gboolean {
          static std::int64_t last = 0;
          IPlugAPPHost* h = IPlugAPPHost::sInstance.get();
          iplug::igraphics::IGraphics* graphics = h && h->plug ? h->plug->GetUI() : nullptr;
          if (graphics == nullptr) return G_SOURCE_CONTINUE;
          const std::int64_t count = graphics->FrameCount();
          std::printf("frames drawn: %lld\n", static_cast<long long>(count - last));
          // How often the static layer was taken (drawn) and copied in instead of drawn.
          static unsigned long long lastTaken = 0, lastCopied = 0;
          unsigned long long taken = 0, copied = 0;
          nvgStaticPictureCounts(graphics->GetDrawContext(), &taken, &copied);
          std::printf("static pictures taken: %llu copied: %llu\n", taken - lastTaken,
                      copied - lastCopied);
          lastTaken = taken;
          lastCopied = copied;
          std::fflush(stdout);
          last = count;
          return G_SOURCE_CONTINUE;
        },
        nullptr);
  }
}

void OnTerminate() {
  if (gProgram->mainWindow) gProgram->mainWindow->Close();
  gProgram->mainWindow.reset();
  IPlugAPPHost::sInstance.reset();
  iplug::SetMessageBoxPoster({});
}

// SIGINT and SIGTERM close the window the orderly way, so the session is saved.
void OnQuitRequest() {
  if (gProgram->mainWindow && gProgram->mainWindow->IsOpen()) {
    gProgram->mainWindow->Close();
  } else {
    window::QuitApplication();
  }
}

}  // namespace

int main(int argc, char** argv) {
  Program program;
  program.args = iplug::ParseCommandLine(argc, argv);
  gProgram = &program;
  // The window's one control, which the plug-in's layout function attaches over the whole
  // window; the plug-in itself does not link the view.
  SetAnalyzerViewFactory(&spectrum_ui::MakeAnalyzerView);
  // The plug-in's idle timer runs on the main loop from its construction to its end.
  window::InstallFrameworkTimers();
  window::AppCallbacks callbacks;
  callbacks.onLoad = OnLoad;
  callbacks.onLaunched = OnLaunched;
  callbacks.onTerminate = OnTerminate;
  callbacks.onQuitRequest = OnQuitRequest;
  const int status =
      window::RunApplication(iplug::kBundleID, argc > 0 ? argv[0] : nullptr, std::move(callbacks));
  window::RemoveFrameworkTimers();
  gProgram = nullptr;
  // A stream's close or a look at the devices that still waits inside the device library for
  // its server (the end waited a bounded time for them) would meet the library's static state
  // torn down by the end's destructors: the program then ends without them, its output flushed.
  // Everything the program keeps is written by now.
  if (iplug::ClosesRunning() > 0 || iplug::LooksRunning() > 0) {
    std::fflush(nullptr);
    std::_Exit(status);
  }
  return status;
}
