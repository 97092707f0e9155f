/*
 * Builds the program's main GTK window around the plug-in editor and carries out its menu
 * commands, screenshots and message boxes. The constructor stacks a menu bar over an event box,
 * lets the editor open its view into that box, and sizes the window so that the content area keeps
 * the editor's size range with the menu bar's height added. OnDestroy tears everything down in a
 * fixed order and runs the owner's callback last. In screenshot mode a one-shot timer calls
 * TakeScreenshotAndClose, which may wait for the window, then writes the PNG through SaveContent
 * and closes. Message boxes from any caller are queued to the main loop by the poster that
 * InstallHostMessageBoxes sets.
 */
#include "host/main_window.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <utility>

#include "host/iplug_app_host.h"
#include "host/message_box.h"
#include "platform/window/app_life_cycle.h"
#include "platform/window/dialogs.h"
#include "platform/window/open_uri.h"
#include "platform/window/screenshot.h"
#include "support/app_files.h"
#include "support/kelsarn_crash.h"
#include "support/manual_file.h"
#include "support/own_files.h"
#include "ui/app_paths.h"

namespace iplug {
namespace {

constexpr const char* kMakerLine = "Kelsarn Audio";
constexpr unsigned kScreenshotRetryMs = 100;
// Together with kScreenshotRetryMs this caps the wait for an undrawable window at 150 × 100 ms =
// 15 s; after that the capture runs anyway.
constexpr int kScreenshotMaxWaits = 150;

// Each call makes a new bar from the same template, so ComposeContent can draw a detached copy
// without touching the window's own bar; the model reference taken here is dropped once the bar is
// built from it.
GtkWidget* BuildMenuBar() {
  GMenuModel* model = window::BuildMenuModel(HostMenuTemplate());
  GtkWidget* bar = gtk_menu_bar_new_from_model(model);
  g_object_unref(model);
  return bar;
}

std::tm LocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

// False when GLib cannot make a file URI of the path (it requires an absolute path), or when the
// desktop opens nothing for it.
bool ShowUri(GtkWindow* window, const std::string& path) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (uri == nullptr) return false;
  const bool shown = window::OpenUri(window, uri);
  g_free(uri);
  return shown;
}

}  // namespace

// Reads are capped at kMaxUserDefaultsBytes, and a file that does not parse is kept aside with the
// reason and the consequence given here, instead of being overwritten silently.
window::DefaultsFile UserDefaultsFile() {
  window::DefaultsFile file;
  file.path = kelsarn_files::AppDataPath(window::kUserDefaultsFileName);
  file.read = [](const std::string& path) {
    return kelsarn_files::ReadOwnText(path, kMaxUserDefaultsBytes);
  };
  file.damaged = [](const std::string& path, const std::string& text) {
    kelsarn_files::KeepDamagedOwnFile(path, text, "it is not a key file",
                                      "the window opens where the desktop puts it");
  };
  file.write = [](const std::string& path, const std::string& text) {
    return kelsarn_files::SaveOwnFile(path, text);
  };
  return file;
}

window::MenuTemplate HostMenuTemplate() {
  return {
      {"_File",
       {{"_Audio Settings...", kCommandAudioSettings, "<Primary>comma"},
        {"", 0, ""},
        {"_Save Screenshot", kCommandSaveScreenshot, "<Primary><Shift>s"},
        {"", 0, ""},
        {"_Quit", kCommandQuit, "<Primary>q"}}},
      {"_Help",
       {{"_Read Manual", kCommandReadManual, "F1"},
        {"Show _Log and Crash Reports...", kCommandShowLogFolder, ""},
        {"", 0, ""},
        {"_About", kCommandAbout, ""}}},
  };
}

MainWindow::MainWindow(GtkApplication* app, IPlugAPPHost* appHost, MainWindowEditor shownEditor,
                       std::string screenshotTo, std::function<void()> whenDestroyed)
    : host(appHost),
      editor(std::move(shownEditor)),
      screenshotPath(std::move(screenshotTo)),
      onDestroyed(std::move(whenDestroyed)) {
  // Without a GtkApplication a plain toplevel is made; only an application window gets its own
  // menubar switched off, so that the packed bar is the only one shown.
  GtkWidget* toplevel =
      app != nullptr ? gtk_application_window_new(app) : gtk_window_new(GTK_WINDOW_TOPLEVEL);
  window = GTK_WINDOW(toplevel);
  if (GTK_IS_APPLICATION_WINDOW(toplevel))
    gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(toplevel), FALSE);
  gtk_window_set_title(window, kWindowTitle);
  g_signal_connect(toplevel, "destroy", G_CALLBACK(OnDestroy), this);

  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  box = column;
  gtk_container_add(GTK_CONTAINER(toplevel), column);
  GtkWidget* menuBar = BuildMenuBar();
  gtk_box_pack_start(GTK_BOX(column), menuBar, FALSE, FALSE, 0);
  // A one-child container that hands the editor's view its whole area.
  content = gtk_event_box_new();
  gtk_box_pack_start(GTK_BOX(column), content, TRUE, TRUE, 0);
  g_signal_connect(content, "size-allocate", G_CALLBACK(OnContentAllocate), this);

  // The editor may add its view to the container itself; the view is added here only when it still
  // has no parent, because adding a widget twice would fail.
  if (editor.open) view = editor.open(GTK_CONTAINER(content));
  if (view != nullptr && gtk_widget_get_parent(view) == nullptr)
    gtk_container_add(GTK_CONTAINER(content), view);

  int menuMin = 0, menuNatural = 0;
  // The bar is shown before it is measured, so its menu items count toward the measured height.
  gtk_widget_show_all(menuBar);
  gtk_widget_get_preferred_height(menuBar, &menuMin, &menuNatural);
  frameHeight = std::max(menuMin, menuNatural);

  // Example: an editor asking 300×600 with a minimum width of 400 opens at 400 wide, and with a
  // 28-point bar the window is 628 high; the hints add the bar's height to both height limits so
  // that the content keeps the editor's own range.
  const int width = std::clamp(editor.width, editor.minWidth, editor.maxWidth);
  const int height = std::clamp(editor.height, editor.minHeight, editor.maxHeight);
  GdkGeometry hints{};
  hints.min_width = editor.minWidth;
  hints.min_height = editor.minHeight + frameHeight;
  hints.max_width = editor.maxWidth;
  hints.max_height = editor.maxHeight + frameHeight;
  gtk_window_set_geometry_hints(window, nullptr, &hints,
                                static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
  gtk_window_set_default_size(window, width, height + frameHeight);
  gtk_window_set_position(window, GTK_WIN_POS_CENTER);

  // A saved frame overrides the centred placement; every later move and resize is saved, except
  // in screenshot mode, whose short-lived window must not decide where the next start opens.
  autosave.Attach(window, UserDefaultsFile(), window::FrameAutosaveName(kBundleID),
                  screenshotPath.empty() ? window::FrameAutosave::kKeepSaving
                                         : window::FrameAutosave::kRestoreOnly);
  gtk_widget_show_all(toplevel);
  // In screenshot mode full screen is not restored, and the capture is taken kScreenshotDelayMs
  // after the window is shown.
  if (screenshotPath.empty()) {
    autosave.RestoreFullScreenAfter(kFullScreenRestoreDelayMs);
  } else {
    screenshotTimer.StartOnce(kScreenshotDelayMs, [this] { TakeScreenshotAndClose(); });
  }
}

MainWindow::~MainWindow() {
  // A pending idle source would reset preferences on a freed object, so it is removed first;
  // destroying the widget then runs OnDestroy.
  if (dropPreferencesSource != 0) g_source_remove(dropPreferencesSource);
  if (window != nullptr) gtk_widget_destroy(GTK_WIDGET(window));
}

void MainWindow::Close() {
  if (window != nullptr) gtk_widget_destroy(GTK_WIDGET(window));
}

// The dialog goes before the editor closes, and the pointers are nulled so that Close and Command
// do nothing afterwards. The callback is moved out before it runs, so it runs at most once and may
// delete this object.
void MainWindow::OnDestroy(GtkWidget*, gpointer self) {
  auto* w = static_cast<MainWindow*>(self);
  w->screenshotTimer.Stop();
  w->preferences.reset();
  if (w->editor.close) w->editor.close();
  w->view = nullptr;
  w->content = nullptr;
  w->box = nullptr;
  w->window = nullptr;
  if (auto done = std::move(w->onDestroyed)) done();
}

void MainWindow::OnContentAllocate(GtkWidget*, GdkRectangle* allocation, gpointer self) {
  auto* w = static_cast<MainWindow*>(self);
  // size-allocate also fires without a size change, and the editor is told only about real
  // changes.
  if (allocation->width == w->lastWidth && allocation->height == w->lastHeight) return;
  w->lastWidth = allocation->width;
  w->lastHeight = allocation->height;
  if (w->editor.resized) w->editor.resized(allocation->width, allocation->height);
}

// Falls back to drawing the whole widget tree when the editor has no capture, captures nothing or
// cannot be composed.
ScreenshotResult MainWindow::SaveContent(const std::string& path) {
  // The editor draws its content offscreen itself and the menu bar is drawn offscreen above it,
  // so the picture never depends on when the display server gets round to showing the window.
  if (editor.capture) {
    if (cairo_surface_t* editorImage = editor.capture()) {
      const std::optional<std::string> png = ComposeContent(editorImage);
      cairo_surface_destroy(editorImage);
      if (png) return WritePngFile(path, *png);
    }
  }
  const std::optional<std::string> png = window::RenderWidgetPng(box);
  if (!png) return {false, "the window could not be drawn"};
  return WritePngFile(path, *png);
}

std::optional<std::string> MainWindow::ComposeContent(cairo_surface_t* editorImage) {
  if (cairo_surface_status(editorImage) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_get_type(editorImage) != CAIRO_SURFACE_TYPE_IMAGE)
    return std::nullopt;
  const int editorWidth = cairo_image_surface_get_width(editorImage);
  const int editorHeight = cairo_image_surface_get_height(editorImage);
  if (editorWidth <= 0 || editorHeight <= 0) return std::nullopt;
  // The editor's picture is in device pixels; the menu bar is laid out in points.
  const int contentWidth = content != nullptr ? gtk_widget_get_allocated_width(content) : 0;
  // Rounded division of pixels by points: an editor 1600 px wide in an 800-point area gives (1600
  // + 400) / 800 = 2; without a content width the window's scale factor is used, and the result is
  // never below 1.
  const int scale = contentWidth > 0 ? std::max(1, (editorWidth + contentWidth / 2) / contentWidth)
                                     : std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(window)));
  // The menu strip in device pixels, for example 28 points at scale 2 gives 56 rows above the
  // editor's picture.
  const int menuHeight = frameHeight * scale;
  cairo_surface_t* image =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, editorWidth, editorHeight + menuHeight);
  cairo_t* cr = cairo_create(image);
  if (menuHeight > 0) {
    cairo_save(cr);
    cairo_scale(cr, scale, scale);
    // Drawn under the scale, so the bar is laid out in points at editorWidth / scale wide and
    // fills the strip in pixels.
    window::DrawDetachedWidget(BuildMenuBar(), editorWidth / scale, frameHeight, cr);
    cairo_restore(cr);
  }
  cairo_set_source_surface(cr, editorImage, 0, menuHeight);
  // SOURCE copies the editor's pixels as they are, alpha included, instead of blending them over
  // the cleared image.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_rectangle(cr, 0, menuHeight, editorWidth, editorHeight);
  cairo_fill(cr);
  cairo_destroy(cr);
  // Pending drawing must reach the pixel memory before EncodePng reads it.
  cairo_surface_flush(image);
  std::optional<std::string> png = window::EncodePng(image);
  cairo_surface_destroy(image);
  return png;
}

void MainWindow::TakeScreenshotAndClose() {
  GtkWidget* target = box;
  // Without an editor that draws itself, a window not yet on screen (a busy display server)
  // would draw without its children: wait for it a while longer rather than capture nothing.
  if (!editor.capture && !gtk_widget_is_drawable(target) &&
      ++screenshotWaits <= kScreenshotMaxWaits) {
    screenshotTimer.StartOnce(kScreenshotRetryMs, [this] { TakeScreenshotAndClose(); });
    return;
  }
  const ScreenshotResult result = SaveContent(screenshotPath);
  if (!result.ok) {
    std::fprintf(stderr, "quelmora: the screenshot could not be saved to %s: %s\n",
                 screenshotPath.c_str(), result.error.c_str());
    // A failed save sets exit status 1, but the window still closes so that screenshot mode always
    // ends.
    window::SetExitStatus(1);
  }
  Close();
}

void MainWindow::Command(int command) {
  // Once the window is destroyed every command is ignored.
  if (window == nullptr) return;
  switch (command) {
    case kCommandAbout:
      // The build date comes from the compiler's __DATE__ macro.
      PostMessageBox(std::string(kMakerLine) + "\nBuilt on " + __DATE__, kWindowTitle);
      break;
    case kCommandAudioSettings:
      OpenPreferences();
      break;
    case kCommandQuit:
      Close();
      break;
    case kCommandReadManual:
      OpenFile(kelsarn_files::ManualFile(), "the manual");
      break;
    case kCommandSaveScreenshot:
      SaveScreenshotCommand();
      break;
    case kCommandShowLogFolder:
      AppShowLogFolder([this](const std::string& folder) {
        OpenFile(folder, "the folder of the log and crash reports");
      });
      break;
    default:
      break;
  }
}

void MainWindow::OpenPreferences() {
  if (host == nullptr) return;
  // At most one dialog exists; a second request brings the open one to the front.
  if (preferences) {
    if (preferences->Widget() != nullptr) gtk_window_present(GTK_WINDOW(preferences->Widget()));
    return;
  }
  preferences = std::make_unique<PreferencesDialog>(window, *host, [this](bool ok) {
    // Only a confirmed dialog rewrites settings.ini; the dialog is then dropped on an idle pass,
    // and at most one such pass is queued.
    if (ok && host != nullptr) host->UpdateINI();
    // Deleting the dialog from inside its own response would pull it from under GTK.
    if (dropPreferencesSource == 0) {
      dropPreferencesSource = g_idle_add(
          [](gpointer self) -> gboolean {
            auto* w = static_cast<MainWindow*>(self);
            w->dropPreferencesSource = 0;
            w->preferences.reset();
            return G_SOURCE_REMOVE;
          },
          this);
    }
  });
}

void MainWindow::SaveScreenshotCommand() {
  const std::optional<std::string> path =
      window::ScreenshotPathIn(window::TemporaryFolder(), kWindowTitle, LocalNow());
  const ScreenshotResult result =
      path ? SaveContent(*path)
           : ScreenshotResult{false, "the temporary folder's path is too long"};
  if (!result.ok) {
    std::fprintf(stderr, "quelmora: failed to save screenshot: %s\n", result.error.c_str());
    PostMessageBox("Failed to save screenshot", "Error");
    return;
  }
  // result.ok implies that a path was made, because the other branch always fails.
  const std::string file = *path;
  // Waits its turn behind any box already open; answered after the window went, it opens nothing.
  std::weak_ptr<bool> stillOpen = alive;
  AskYesNo("Screenshot saved to:\n" + file + "\n\nOpen it?", "Screenshot Saved",
           [this, stillOpen, file](bool yes) {
             if (yes && !stillOpen.expired() && window != nullptr) OpenFile(file, "the screenshot");
           });
}

void MainWindow::OpenFile(const std::string& path, const std::string& what) {
  // An empty path skips the open attempt and goes straight to the box that says where the file
  // should be.
  if (!path.empty() && ShowUri(window, path)) return;
  PostMessageBox(spectrum_ui::NotOpenedText(what, path), kWindowTitle);
}

// Each post is copied into a heap Pending object that an idle callback takes over and frees once
// the box is shown. The parent window is asked for only at that moment, so it is the one current
// then, or none; closed receives true only for Yes.
void InstallHostMessageBoxes(std::function<GtkWindow*()> mainWindow) {
  SetMessageBoxPoster([mainWindow](const std::string& text, const std::string& title,
                                   BoxButtons buttons, std::function<void(bool)> closed) {
    struct Pending {
      std::function<GtkWindow*()> mainWindow;
      std::string text, title;
      BoxButtons buttons;
      std::function<void(bool)> closed;
    };
    // Shown from the main loop, never from inside the device call that asked for it.
    auto* pending = new Pending{mainWindow, text, title, buttons, std::move(closed)};
    g_idle_add(
        [](gpointer data) -> gboolean {
          std::unique_ptr<Pending> p(static_cast<Pending*>(data));
          GtkWindow* parent = p->mainWindow ? p->mainWindow() : nullptr;
          window::ShowMessageBox(parent, p->text, p->title,
                                 p->buttons == BoxButtons::YesNo ? window::MessageButtons::YesNo
                                                                 : window::MessageButtons::Ok,
                                 [closed = std::move(p->closed)](window::MessageAnswer answer) {
                                   if (closed) closed(answer == window::MessageAnswer::Yes);
                                 });
          return G_SOURCE_REMOVE;
        },
        pending);
  });
}

}  // namespace iplug
