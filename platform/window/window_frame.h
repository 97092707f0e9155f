#pragma once
// The main window's frame and full-screen state, remembered between runs in a small key file
// ("user-defaults.ini" in the program's data folder, group "UserDefaults"): the frame under the
// autosave name, the full-screen flag under the autosave name followed by ".fullScreen". Other
// keys in the file are kept when it is rewritten. Parsing and writing are plain text functions;
// FrameAutosave ties them to a GTK window. Where the file lives and how it is read and written
// are the program's: it hands them in. Main thread.

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/window/timer.h"

namespace window {

inline constexpr const char* kUserDefaultsFileName = "user-defaults.ini";
inline constexpr const char* kUserDefaultsGroup = "UserDefaults";
inline constexpr int kMaxFrameSide = 16384;
inline constexpr int kMaxFrameOffset = 65536;

struct WindowFrame {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const WindowFrame&) const = default;
};

struct WindowDefaults {
  std::optional<WindowFrame> frame;
  bool fullScreen = false;
};

// "<bundle id>.mainWindow".
std::string FrameAutosaveName(std::string_view bundleId);
// "<autosave name>.fullScreen".
std::string FullScreenKey(std::string_view autosaveName);

// Whether a frame can be used: sides 1..kMaxFrameSide, offsets within +-kMaxFrameOffset.
bool IsUsableFrame(const WindowFrame& frame);

// What a key-file text holds for the window; an unreadable text, a damaged value or an unusable
// frame reads as nothing stored.
WindowDefaults ParseWindowDefaults(std::string_view text, const std::string& autosaveName);

// The key-file text with the frame (when given) and the full-screen flag (when given) set over
// previousText; a damaged previous text is replaced.
std::string UpdateWindowDefaults(std::string_view previousText, const std::string& autosaveName,
                                 const std::optional<WindowFrame>& frame,
                                 std::optional<bool> fullScreen);

// The key file: its path (empty: there is none, nothing is read or written), how the program
// reads it whole (nothing when it cannot) and replaces it (atomically; false when it cannot), and
// what it does with a text that is no key file (told before such a text is replaced).
struct DefaultsFile {
  std::string path;
  std::function<std::optional<std::string>(const std::string& path)> read;
  std::function<bool(const std::string& path, const std::string& text)> write;
  std::function<void(const std::string& path, const std::string& text)> damaged;
};

WindowDefaults LoadWindowDefaults(const DefaultsFile& file, const std::string& autosaveName);
// Rewrite the key file; false when it cannot be written.
bool StoreWindowFrame(const DefaultsFile& file, const std::string& autosaveName,
                      const WindowFrame& frame);
bool StoreFullScreen(const DefaultsFile& file, const std::string& autosaveName, bool fullScreen);

// Keeps a window's frame and full-screen state in the key file while attached: moves and
// resizes are saved half a second after they settle (and at Detach), full-screen changes at
// once. Frames are saved only while the window is neither full screen nor maximised.
class FrameAutosave {
 public:
  FrameAutosave() = default;
  ~FrameAutosave() { Detach(); }
  FrameAutosave(const FrameAutosave&) = delete;
  FrameAutosave& operator=(const FrameAutosave&) = delete;

  enum Saving { kKeepSaving, kRestoreOnly };
  // Applies the saved frame to the window (a saved frame overrides its placement); true when
  // there was one. Then keeps saving under that name, unless kRestoreOnly is given (a window
  // that only opens for a moment, whose frame must not become the next start's).
  bool Attach(GtkWindow* target, DefaultsFile keyFile, const std::string& autosaveName,
              Saving saving = kKeepSaving);
  // When the key file says the window was full screen, enters full screen after delayMs unless
  // the window is already full screen then.
  void RestoreFullScreenAfter(unsigned delayMs);
  // Saves a pending frame and stops watching; happens by itself when the window is destroyed.
  void Detach();
  bool IsFullScreen() const { return fullScreen; }

 private:
  static gboolean OnConfigure(GtkWidget* widget, GdkEvent* event, gpointer self);
  static gboolean OnWindowState(GtkWidget* widget, GdkEventWindowState* event, gpointer self);
  static void OnDestroy(GtkWidget* widget, gpointer self);
  void SaveFrameNow();

  GtkWindow* window = nullptr;
  DefaultsFile file;
  std::string name;
  gulong configureHandler = 0;
  gulong stateHandler = 0;
  gulong destroyHandler = 0;
  bool fullScreen = false;
  bool maximised = false;
  bool framePending = false;
  Timer saveTimer;
  Timer fullScreenTimer;
};

}  // namespace window
