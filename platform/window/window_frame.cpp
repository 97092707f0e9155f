/*
 * Saves and restores a window's position, size and full-screen state as GKeyFile text in a
 * defaults file, reached through the read and write callbacks of DefaultsFile. Each store reads
 * the current text, rewrites only this window's keys with UpdateWindowDefaults and writes the
 * whole text back, so other keys and comments survive. FrameAutosave ties this to a live
 * GtkWindow. Attach restores the saved frame; configure events then schedule a save 500 ms later,
 * and window-state events track the maximised and full-screen states. Detach, also run on destroy,
 * writes any pending save and disconnects the handlers.
 */
#include "platform/window/window_frame.h"

#include <cstdlib>
#include <utility>

namespace window {
namespace {

constexpr unsigned kFrameSaveDelayMs = 500;

// The key file of the text; an empty one when the text is none (`readable` then says so).
GKeyFile* LoadKeyFile(std::string_view text, bool* readable = nullptr) {
  GKeyFile* file = g_key_file_new();
  // Empty text counts as loaded. Text that fails to parse is replaced by a fresh empty key file,
  // so an update writes a file that holds only this window's keys.
  const bool loaded = text.empty() || g_key_file_load_from_data(file, text.data(), text.size(),
                                                                G_KEY_FILE_KEEP_COMMENTS, nullptr);
  if (!loaded) {
    g_key_file_free(file);
    file = g_key_file_new();
  }
  if (readable != nullptr) *readable = loaded;
  return file;
}

std::string KeyFileText(GKeyFile* file) {
  gsize length = 0;
  gchar* data = g_key_file_to_data(file, &length, nullptr);
  std::string text = data != nullptr ? std::string(data, length) : std::string();
  g_free(data);
  return text;
}

// The key file's text; a text that is no key file is told to the program before anything
// replaces it.
std::string ReadDefaultsText(const DefaultsFile& file) {
  if (file.path.empty() || !file.read) return {};
  // A failed read is treated as empty text, which counts as readable, so damaged is not called.
  std::string text = file.read(file.path).value_or(std::string());
  bool readable = true;
  // The key file is parsed only to learn whether the text is readable; it is freed at once, and
  // the raw text is returned.
  g_key_file_free(LoadKeyFile(text, &readable));
  if (!readable && file.damaged) file.damaged(file.path, text);
  return text;
}

bool Store(const DefaultsFile& file, const std::string& autosaveName,
           const std::optional<WindowFrame>& frame, std::optional<bool> fullScreen) {
  if (file.path.empty() || !file.write) return false;
  // This is a read-modify-write of the whole file. Without a read callback the previous text is
  // empty, so the write holds only this window's keys.
  return file.write(file.path,
                    UpdateWindowDefaults(ReadDefaultsText(file), autosaveName, frame, fullScreen));
}

}  // namespace

std::string FrameAutosaveName(std::string_view bundleId) {
  // "abc" gives "abc.mainWindow", and FullScreenKey of that gives "abc.mainWindow.fullScreen".
  return std::string(bundleId) + ".mainWindow";
}

std::string FullScreenKey(std::string_view autosaveName) {
  return std::string(autosaveName) + ".fullScreen";
}

bool IsUsableFrame(const WindowFrame& f) {
  return f.width >= 1 && f.width <= kMaxFrameSide && f.height >= 1 && f.height <= kMaxFrameSide &&
         std::abs(f.x) <= kMaxFrameOffset && std::abs(f.y) <= kMaxFrameOffset;
}

WindowDefaults ParseWindowDefaults(std::string_view text, const std::string& autosaveName) {
  WindowDefaults result;
  GKeyFile* file = LoadKeyFile(text);
  gsize count = 0;
  GError* error = nullptr;
  gint* values =
      g_key_file_get_integer_list(file, kUserDefaultsGroup, autosaveName.c_str(), &count, &error);
  // The list must hold exactly four integers in the order x, y, width, height. A wrong count, a
  // wrong type or an unusable frame leaves frame empty.
  if (error == nullptr && values != nullptr && count == 4) {
    const WindowFrame frame{values[0], values[1], values[2], values[3]};
    if (IsUsableFrame(frame)) result.frame = frame;
  }
  g_clear_error(&error);
  g_free(values);
  const gboolean full =
      g_key_file_get_boolean(file, kUserDefaultsGroup, FullScreenKey(autosaveName).c_str(), &error);
  // A missing key or a value that is not a boolean reads as false.
  result.fullScreen = error == nullptr && full;
  g_clear_error(&error);
  g_key_file_free(file);
  return result;
}

std::string UpdateWindowDefaults(std::string_view previousText, const std::string& autosaveName,
                                 const std::optional<WindowFrame>& frame,
                                 std::optional<bool> fullScreen) {
  GKeyFile* file = LoadKeyFile(previousText);
  // An unusable frame is silently not written, while fullScreen still is; an empty optional leaves
  // the stored key as it was.
  if (frame && IsUsableFrame(*frame)) {
    gint values[4] = {frame->x, frame->y, frame->width, frame->height};
    g_key_file_set_integer_list(file, kUserDefaultsGroup, autosaveName.c_str(), values, 4);
  }
  if (fullScreen) {
    g_key_file_set_boolean(file, kUserDefaultsGroup, FullScreenKey(autosaveName).c_str(),
                           *fullScreen);
  }
  std::string text = KeyFileText(file);
  g_key_file_free(file);
  return text;
}

WindowDefaults LoadWindowDefaults(const DefaultsFile& file, const std::string& autosaveName) {
  return ParseWindowDefaults(ReadDefaultsText(file), autosaveName);
}

bool StoreWindowFrame(const DefaultsFile& file, const std::string& autosaveName,
                      const WindowFrame& frame) {
  return Store(file, autosaveName, frame, std::nullopt);
}

bool StoreFullScreen(const DefaultsFile& file, const std::string& autosaveName, bool fullScreen) {
  return Store(file, autosaveName, std::nullopt, fullScreen);
}

bool FrameAutosave::Attach(GtkWindow* target, DefaultsFile keyFile, const std::string& autosaveName,
                           Saving saving) {
  // Detaching first writes any pending save for a window attached earlier and disconnects its
  // handlers.
  Detach();
  if (target == nullptr) return false;
  const WindowDefaults saved = LoadWindowDefaults(keyFile, autosaveName);
  if (saved.frame) {
    gtk_window_move(target, saved.frame->x, saved.frame->y);
    gtk_window_resize(target, saved.frame->width, saved.frame->height);
  }
  // In restore-only mode no signals are connected and window stays null, so Detach and
  // RestoreFullScreenAfter do nothing afterwards.
  if (saving == kRestoreOnly) return saved.frame.has_value();
  window = target;
  file = std::move(keyFile);
  name = autosaveName;
  configureHandler = g_signal_connect(window, "configure-event", G_CALLBACK(OnConfigure), this);
  stateHandler = g_signal_connect(window, "window-state-event", G_CALLBACK(OnWindowState), this);
  destroyHandler = g_signal_connect(window, "destroy", G_CALLBACK(OnDestroy), this);
  return saved.frame.has_value();
}

void FrameAutosave::RestoreFullScreenAfter(unsigned delayMs) {
  // The file is read again rather than cached; a second call restarts the one-shot timer.
  if (window == nullptr || !LoadWindowDefaults(file, name).fullScreen) return;
  fullScreenTimer.StartOnce(delayMs, [this] {
    // Nothing happens when the window went full screen in the meantime or was detached.
    if (window != nullptr && !fullScreen) gtk_window_fullscreen(window);
  });
}

void FrameAutosave::Detach() {
  if (window == nullptr) return;
  fullScreenTimer.Stop();
  saveTimer.Stop();
  // The pending save runs before window is cleared, because SaveFrameNow needs the window.
  if (framePending) SaveFrameNow();
  g_signal_handler_disconnect(window, configureHandler);
  g_signal_handler_disconnect(window, stateHandler);
  g_signal_handler_disconnect(window, destroyHandler);
  window = nullptr;
}

gboolean FrameAutosave::OnConfigure(GtkWidget*, GdkEvent*, gpointer self) {
  auto* autosave = static_cast<FrameAutosave*>(self);
  if (autosave->fullScreen || autosave->maximised) return FALSE;
  autosave->framePending = true;
  // StartOnce restarts the timer on each configure event, so a drag is saved once, 500 ms after
  // its last event.
  autosave->saveTimer.StartOnce(kFrameSaveDelayMs, [autosave] { autosave->SaveFrameNow(); });
  return FALSE;
}

gboolean FrameAutosave::OnWindowState(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  auto* autosave = static_cast<FrameAutosave*>(self);
  const GdkWindowState state = event->new_window_state;
  // The maximised state is read from every state event. Full screen is updated only when its bit
  // changed, and it is then stored at once.
  autosave->maximised = (state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  if (event->changed_mask & GDK_WINDOW_STATE_FULLSCREEN) {
    autosave->fullScreen = (state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    StoreFullScreen(autosave->file, autosave->name, autosave->fullScreen);
  }
  if (autosave->fullScreen || autosave->maximised) {
    // A frame from the way into full screen or maximised is not the one to come back to.
    autosave->saveTimer.Stop();
    autosave->framePending = false;
  }
  return FALSE;
}

void FrameAutosave::OnDestroy(GtkWidget*, gpointer self) {
  static_cast<FrameAutosave*>(self)->Detach();
}

void FrameAutosave::SaveFrameNow() {
  framePending = false;
  // framePending is cleared even when the save is skipped.
  if (window == nullptr || fullScreen || maximised) return;
  WindowFrame frame;
  gtk_window_get_position(window, &frame.x, &frame.y);
  gtk_window_get_size(window, &frame.width, &frame.height);
  // A frame outside the usable limits is not stored.
  if (IsUsableFrame(frame)) StoreWindowFrame(file, name, frame);
}

}  // namespace window
