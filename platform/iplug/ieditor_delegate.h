#pragma once
// The editor side of the plug-in as the framework core sees it: the parameters, the change and
// reset notifications, the editor size kept for the next opening, and the hooks through which
// the graphics layer attaches an open window. Nothing here needs a window, so the plug-in can be
// built and tested headless.

#include <functional>
#include <memory>
#include <vector>

#include "platform/iplug/ibyte_chunk.h"
#include "platform/iplug/iparam.h"
#include "platform/iplug/iplug_structs.h"

namespace iplug {

namespace igraphics {
class IGraphics;
}

// An open editor window as the core needs it; the graphics layer implements it for its window.
class IEditorView {
 public:
  // Main thread. Destroying an open view closes its platform window without telling anyone.
  virtual ~IEditorView() = default;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual float GetDrawScale() const = 0;
  // Main thread.
  virtual void Resize(int width, int height, float scale, bool needsPlatformResize) = 0;
  // Main thread, at each idle call: a window that stopped asking for frames, as nothing in it
  // moved, looks whether something changed since and asks for them again.
  virtual void LookForFrames() {}
  // Main thread: the window asks for no frames and nothing it shows can change before input
  // comes or the audio state changes, so the idle calls may come less often.
  virtual bool Resting() { return false; }
};

// An editor size as read from a state chunk, already made safe: width and height are 0 when the
// stored size was unusable (non-positive), otherwise clamped to the configured limits; scale is 0
// when it was not a positive finite number.
struct EditorSize {
  int width = 0;
  int height = 0;
  float scale = 0.0f;
};

class IEditorDelegate {
 public:
  explicit IEditorDelegate(int nParams);
  virtual ~IEditorDelegate() = default;
  IEditorDelegate(const IEditorDelegate&) = delete;
  IEditorDelegate& operator=(const IEditorDelegate&) = delete;

  // Parameter i (0..NParams()-1), or null outside that range.
  IParam* GetParam(int index);
  const IParam* GetParam(int index) const;
  int NParams() const { return static_cast<int>(params.size()); }

  // Main thread: a parameter's value changed.
  virtual void OnParamChange(int paramIdx) { (void)paramIdx; }
  // Main thread: every parameter may have changed; runs OnParamChange for each, in index order.
  virtual void OnParamReset(EParamSource source);

  // Main thread: the graphics layer reports its window opening and closing.
  virtual void OnUIOpen() {}
  virtual void OnUIClose() {}
  // Main thread: the open window's frame clock ticked (about 60 times a second).
  virtual void OnFrameTick() {}
  // Main thread: the interface resized itself to a view of viewWidth x viewHeight pixels. A
  // delegate that resizes the host window itself answers true; otherwise the graphics layer
  // resizes its own window.
  virtual bool EditorResizeFromUI(int viewWidth, int viewHeight, bool needsPlatformResize) {
    (void)viewWidth, (void)viewHeight, (void)needsPlatformResize;
    return false;
  }
  // Main thread: the open interface took a new size; it is kept for the state and the next
  // opening.
  void EditorSizeChangedFromUI(int width, int height, float scale);
  // Main thread: runs the layout function on the graphics object, when both exist.
  void LayoutUI(igraphics::IGraphics* graphics);

  // Appends int32 width, int32 height and float32 scale of the open editor, or of the stored
  // editor size when none is open.
  bool SerializeEditorSize(IByteChunk& chunk) const;
  // Reads the same 12 bytes. An open editor is resized at once; without one the size is kept for
  // the next opening. Unusable values are ignored. Answers pos + 12, or -1 when too short.
  int UnserializeEditorSize(const IByteChunk& chunk, int pos);
  // Reads and makes safe an editor-size record without applying it; pos + 12 or -1.
  int ReadEditorSize(const IByteChunk& chunk, int pos, EditorSize& size) const;

  int GetEditorWidth() const { return editorWidth; }
  int GetEditorHeight() const { return editorHeight; }
  float GetEditorScale() const { return editorScale; }
  // Main thread. The size the next opened editor takes (clamped to the limits).
  void SetEditorSize(int width, int height);
  void SetEditorScale(float scale);
  void SetEditorSizeLimits(int smallestWidth, int largestWidth, int smallestHeight,
                           int largestHeight);
  int GetMinWidth() const { return minWidth; }
  int GetMaxWidth() const { return maxWidth; }
  int GetMinHeight() const { return minHeight; }
  int GetMaxHeight() const { return maxHeight; }

  // Main thread: an open window that someone else owns is attached, and detached (nulls) before
  // it goes.
  void SetOpenEditor(IEditorView* view, igraphics::IGraphics* graphics);
  // Main thread: the graphics layer hands over the window it opened for this delegate, which
  // owns it until ReleaseOpenEditor takes it back for closing.
  void AdoptOpenEditor(std::unique_ptr<IEditorView> view, igraphics::IGraphics* graphics);
  // Main thread: detaches the window given to AdoptOpenEditor and returns it (null when none).
  std::unique_ptr<IEditorView> ReleaseOpenEditor();
  IEditorView* GetOpenEditor() const { return openEditor; }
  // The open window's graphics object, null while no window is open.
  igraphics::IGraphics* GetUI() const { return openGraphics; }

  // Registered by the plug-in, called by the graphics layer when it opens a window.
  std::function<igraphics::IGraphics*()> makeGraphicsFunc;
  std::function<void(igraphics::IGraphics*)> layoutFunc;

 private:
  std::vector<std::unique_ptr<IParam>> params;
  int editorWidth = 0;
  int editorHeight = 0;
  float editorScale = 1.0f;
  int minWidth = 1, maxWidth = 1 << 15, minHeight = 1, maxHeight = 1 << 15;
  IEditorView* openEditor = nullptr;
  igraphics::IGraphics* openGraphics = nullptr;
  // Last, so that a window left open goes before anything it could still refer to.
  std::unique_ptr<IEditorView> ownedEditor;
};

}  // namespace iplug
