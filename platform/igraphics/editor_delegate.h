#pragma once
// The editor side of a plug-in: it builds the window's graphics object through the registered
// factory and layout function, opens and closes it in a host window, and keeps the editor size
// that the state chunk stores. The plug-in framework core (platform/iplug) has no GUI
// dependency; a plug-in with an interface combines it with this class. Main thread.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>

#include "platform/igraphics/igraphics.h"

namespace iplug::igraphics {

enum class GraphicsBackend { Gtk, Headless };

// Which backend MakeGraphics builds from now on (GTK unless a program or test asks otherwise).
void SetGraphicsBackend(GraphicsBackend backend);
GraphicsBackend GetGraphicsBackend();

class IGEditorDelegate;

// Creates the platform graphics object for the delegate with the given size, frame rate and
// draw scale; the caller (the delegate) owns it.
IGraphics* MakeGraphics(IGEditorDelegate& dlg, int w, int h, int fps = 60, float scale = 1.f);

// Width, height and scale of an editor, as the state chunk stores them.
struct SavedEditorSize {
  std::int32_t width = 0;
  std::int32_t height = 0;
  float scale = 1.f;
};

class IGEditorDelegate {
 public:
  using MakeGraphicsFunc = std::function<IGraphics*()>;
  using LayoutFunc = std::function<void(IGraphics*)>;

  IGEditorDelegate(int editorWidth, int editorHeight);
  virtual ~IGEditorDelegate();
  IGEditorDelegate(const IGEditorDelegate&) = delete;
  IGEditorDelegate& operator=(const IGEditorDelegate&) = delete;

  // Registered by the plug-in's constructor.
  MakeGraphicsFunc mMakeGraphicsFunc;
  LayoutFunc mLayoutFunc;

  // Builds the graphics object, lays it out and opens it in parent (a GtkContainer for the GTK
  // backend; null opens a window of its own). Returns the view, or null when none was made.
  void* OpenWindow(void* parent);
  // Closes and destroys the graphics object; OnUIClose runs first. Harmless when none is open.
  void CloseWindow();
  // The open interface's graphics object, null while no window is open.
  IGraphics* GetUI() const { return mGraphics.get(); }
  // Runs the layout function on the graphics object.
  void LayoutUI(IGraphics* graphics);

  int GetEditorWidth() const { return mEditorWidth; }
  int GetEditorHeight() const { return mEditorHeight; }
  float GetEditorScale() const { return mEditorScale; }
  void SetEditorSize(int width, int height);
  void SetEditorSizeLimits(int minWidth, int maxWidth, int minHeight, int maxHeight);
  const SizeConstraints& GetEditorSizeLimits() const { return mLimits; }

  // The size the state chunk stores: the open interface's, or the stored editor size.
  SavedEditorSize EditorSizeForState() const;
  // A size read from the state chunk: with an open interface it is applied at once, otherwise
  // kept for the next opening. Non-positive or non-finite values change nothing; sizes are
  // limited to the editor size limits. True when the size was taken.
  bool ApplyEditorSizeFromState(std::int32_t width, std::int32_t height, float scale);

  // Editor size in the state chunk: int32 width, int32 height, float32 scale, little-endian.
  // Chunk is the framework's byte chunk (Put appends a value; Get reads one at a position and
  // returns the position after it, or a negative value when too short).
  template <class Chunk>
  bool SerializeEditorSize(Chunk& chunk) const {
    const SavedEditorSize size = EditorSizeForState();
    chunk.Put(&size.width);
    chunk.Put(&size.height);
    chunk.Put(&size.scale);
    return true;
  }
  // Returns pos + 12, or -1 when the chunk is too short.
  template <class Chunk>
  int UnserializeEditorSize(const Chunk& chunk, int pos) {
    SavedEditorSize size;
    if (pos < 0) return -1;
    pos = chunk.Get(&size.width, pos);
    if (pos >= 0) pos = chunk.Get(&size.height, pos);
    if (pos >= 0) pos = chunk.Get(&size.scale, pos);
    if (pos < 0) return -1;
    ApplyEditorSizeFromState(size.width, size.height, size.scale);
    return pos;
  }

  // Hooks.
  virtual void OnUIOpen() {}
  virtual void OnUIClose() {}
  // The interface resized itself; a host may resize its window here and return true, otherwise
  // the backend resizes its own window.
  virtual bool EditorResizeFromUI(int viewWidth, int viewHeight, bool needsPlatformResize) {
    (void)viewWidth;
    (void)viewHeight;
    (void)needsPlatformResize;
    return false;
  }
  // Called by the open window every 20 ms.
  virtual void OnIdle() {}

  // Called by IGraphics::Resize; keeps the stored editor size in step with the window.
  void EditorSizeChangedFromUI(int width, int height, float scale);

 private:
  std::unique_ptr<IGraphics> mGraphics;
  int mEditorWidth;
  int mEditorHeight;
  float mEditorScale = 1.f;
  SizeConstraints mLimits;
  bool mClosing = false;
};

}  // namespace iplug::igraphics
