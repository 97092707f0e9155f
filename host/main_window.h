#pragma once
// The main window: the editor inside, sized to the editor plus the window's own frame (the menu
// bar counts as frame), limited to the editor's size range, its frame and full-screen state
// remembered, the host's menu commands, screenshot mode, and the teardown that ends the
// program when the window goes. Main thread.

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "host/preferences_dialog.h"
#include "host/screenshot_file.h"
#include "platform/window/menus.h"
#include "platform/window/screenshot.h"
#include "platform/window/timer.h"
#include "platform/window/window_frame.h"

namespace iplug {

class IPlugAPPHost;

enum HostCommand {
  kCommandAbout = 40005,
  kCommandAudioSettings = 40006,
  kCommandQuit = 40007,
  kCommandReadManual = 40008,
  kCommandSaveScreenshot = 40029,
  kCommandShowLogFolder = 40030,
};

// The application's identifier; the window frame's autosave name is built from it.
inline constexpr const char* kBundleID = "com.kelsarnaudio.QuelmoraFree";
inline constexpr const char* kWindowTitle = "KN Quelmora Free";
inline constexpr unsigned kScreenshotDelayMs = 500;
inline constexpr unsigned kFullScreenRestoreDelayMs = 600;

// The window frame's key file in the data folder, read and written with the program's own
// file functions; no path without a data folder.
inline constexpr std::size_t kMaxUserDefaultsBytes = 64 * 1024;
window::DefaultsFile UserDefaultsFile();

// The menu bar: File (Audio Settings, Save Screenshot, Quit) and Help (Read Manual, Show Log
// and Crash Reports, About), with their accelerators.
window::MenuTemplate HostMenuTemplate();

// The editor as the main window hosts it.
struct MainWindowEditor {
  int width = 0;
  int height = 0;
  int minWidth = 1, maxWidth = 16384, minHeight = 1, maxHeight = 16384;
  // Opens the editor's view inside parent; the view, or null when none was made.
  std::function<GtkWidget*(GtkContainer* parent)> open;
  // Detaches the editor (the plug-in saves its session as its interface closes).
  std::function<void()> close;
  // The content area took a new size, in points.
  std::function<void(int width, int height)> resized;
  // The editor's content drawn offscreen, in device pixels: a new reference the caller
  // releases, or null while no view is open.
  std::function<cairo_surface_t*()> capture;
};

class MainWindow {
 public:
  // Builds and shows the window with the editor. screenshotTo non-empty: screenshot mode.
  // whenDestroyed runs once the window is gone and the editor closed.
  MainWindow(GtkApplication* app, IPlugAPPHost* appHost, MainWindowEditor shownEditor,
             std::string screenshotTo, std::function<void()> whenDestroyed);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  GtkWindow* Window() const { return window; }
  GtkWidget* View() const { return view; }
  // Height of the frame around the editor's content (the menu bar).
  int FrameHeight() const { return frameHeight; }
  bool IsOpen() const { return window != nullptr; }

  // Carries out a menu command.
  void Command(int command);
  // Closes the window the orderly way (editor closed, session saved, host deleted).
  void Close();

 private:
  static void OnDestroy(GtkWidget* widget, gpointer self);
  static void OnContentAllocate(GtkWidget* widget, GdkRectangle* allocation, gpointer self);
  // Writes the window's content (menu bar and editor) as a PNG to path.
  ScreenshotResult SaveContent(const std::string& path);
  // The menu bar above the editor's own offscreen picture, as PNG bytes.
  std::optional<std::string> ComposeContent(cairo_surface_t* editorImage);
  void TakeScreenshotAndClose();
  void SaveScreenshotCommand();
  void OpenPreferences();
  // Opens a file or folder (`what` names it) in the desktop's application for it; where it is
  // missing or nothing opens it, a box says where it is.
  void OpenFile(const std::string& path, const std::string& what);

  IPlugAPPHost* host;
  MainWindowEditor editor;
  std::string screenshotPath;
  std::function<void()> onDestroyed;
  GtkWindow* window = nullptr;
  GtkWidget* content = nullptr;
  GtkWidget* box = nullptr;  // the menu bar above the content
  GtkWidget* view = nullptr;
  int frameHeight = 0;
  int lastWidth = 0, lastHeight = 0;
  window::FrameAutosave autosave;
  window::Timer screenshotTimer;
  std::unique_ptr<PreferencesDialog> preferences;
  // Answers to boxes that outlive the window object see it gone.
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
  guint dropPreferencesSource = 0;
  int screenshotWaits = 0;
};

// The message-box poster for the host: a box over the main window, shown from the main loop.
// mainWindow gives the window to stand over (or null).
void InstallHostMessageBoxes(std::function<GtkWindow*()> mainWindow);

}  // namespace iplug
