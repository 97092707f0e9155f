// The program entry of the stand-alone analyser and its application life cycle: the host and
// its audio come first, then the menus and the main window; the window's end ends the program.

#include <gtk/gtk.h>

#include <memory>

#include "host/app_args.h"
#include "host/iplug_app_host.h"
#include "host/main_window.h"
#include "host/message_box.h"
#include "platform/igraphics/editor_delegate.h"
#include "platform/igraphics/igraphics.h"
#include "platform/window/app_life_cycle.h"
#include "platform/window/menus.h"
#include "plugin/spectrum_analyzer.h"

namespace {

using iplug::IPlugAPPHost;

// QUELMORA-HOOK(editor): the analyser's own view joins here once the plug-in registers its
// graphics factory and layout; until then the window shows the interface's panel background
// through the graphics layer, at the plug-in's editor size.
class PanelEditor : public iplug::igraphics::IGEditorDelegate {
 public:
  PanelEditor(int width, int height) : IGEditorDelegate(width, height) {
    mMakeGraphicsFunc = [this] {
      return iplug::igraphics::MakeGraphics(*this, GetEditorWidth(), GetEditorHeight(), 60, 1.f);
    };
    mLayoutFunc = [](iplug::igraphics::IGraphics* g) {
      g->AttachPanelBackground(iplug::igraphics::IColor(255, 16, 17, 19));
    };
  }
};

struct Program {
  iplug::CommandLine args;
  std::unique_ptr<PanelEditor> editor;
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
  if (host->Init()) host->TryToChangeAudio();
}

iplug::MainWindowEditor EditorFor(SpectrumAnalyzer& plug) {
  gProgram->editor = std::make_unique<PanelEditor>(plug.GetEditorWidth(), plug.GetEditorHeight());
  gProgram->editor->SetEditorSizeLimits(plug.GetMinWidth(), plug.GetMaxWidth(),
                                        plug.GetMinHeight(), plug.GetMaxHeight());
  iplug::MainWindowEditor editor;
  editor.width = plug.GetEditorWidth();
  editor.height = plug.GetEditorHeight();
  editor.minWidth = plug.GetMinWidth();
  editor.maxWidth = plug.GetMaxWidth();
  editor.minHeight = plug.GetMinHeight();
  editor.maxHeight = plug.GetMaxHeight();
  editor.open = [](GtkContainer* parent) {
    return static_cast<GtkWidget*>(gProgram->editor->OpenWindow(parent));
  };
  editor.close = [&plug] {
    gProgram->editor->CloseWindow();
    // The plug-in keeps its session when its interface closes.
    plug.OnUIClose();
  };
  // The graphics layer follows its view's allocation itself.
  editor.resized = nullptr;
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
  SpectrumAnalyzer& plug = *host->plug;
  gProgram->mainWindow = std::make_unique<iplug::MainWindow>(
      app, host, EditorFor(plug), host->screenshotPath, [] {
        // The window is gone and the editor closed: the host (stream, MIDI, plug-in) goes next,
        // and with it the program.
        if (IPlugAPPHost* h = IPlugAPPHost::sInstance.get(); h && h->plug)
          h->plug->SetHostMainWindow({});
        IPlugAPPHost::sInstance.reset();
        window::QuitApplication();
      });
  plug.SetHostMainWindow(HostWindowHooks());
}

void OnTerminate() {
  if (gProgram->mainWindow) gProgram->mainWindow->Close();
  gProgram->mainWindow.reset();
  gProgram->editor.reset();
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
  window::AppCallbacks callbacks;
  callbacks.onLoad = OnLoad;
  callbacks.onLaunched = OnLaunched;
  callbacks.onTerminate = OnTerminate;
  callbacks.onQuitRequest = OnQuitRequest;
  const int status = window::RunApplication(iplug::kBundleID, argc > 0 ? argv[0] : nullptr,
                                            std::move(callbacks));
  gProgram = nullptr;
  return status;
}
