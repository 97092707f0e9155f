#pragma once
// The graphics layer's platform-free core: the window's controls in z-order, mouse routing
// (capture during drags, over/out, double clicks, wheel), the text-entry state, the frame loop
// and the requests a window makes of its platform (text field, cursor, URL, box, resize). Frames
// are drawn through the vector renderer into an offscreen Cairo image; a backend shows that image
// (GTK) or hands it to tests (headless). Every member runs on the main (UI) thread.

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/igraphics/click_series.h"
#include "platform/igraphics/frame_surfaces.h"
#include "platform/igraphics/icontrol.h"
#include "platform/igraphics/igraphics_structs.h"
#include "platform/iplug/ieditor_delegate.h"
#include "platform/nanovg/nanovg.h"

namespace iplug::igraphics {

// An open one-line text field, as the layer asked its platform to show it.
struct TextEntryRequest {
  IControl* control = nullptr;
  IText text;
  IRECT bounds;
  std::string initialText;
  int valIdx = 0;
  int maxLength = kDefaultTextEntryLength;  // characters, from the control
};

struct ResizeRequest {
  int width = 0;
  int height = 0;
  float scale = 1.f;
  bool needsPlatformResize = true;
};

// A rectangle of the back buffer in device pixels.
struct PixelBox {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  bool operator==(const PixelBox&) const = default;
};

struct SizeConstraints {
  int minWidth = 1;
  int maxWidth = 16384;
  int minHeight = 1;
  int maxHeight = 16384;
};

// The plug-in framework core sees an open window through iplug::IEditorView.
class IGraphics : public iplug::IEditorView {
 public:
  IGraphics(iplug::IEditorDelegate& dlg, int w, int h, int fps = 60, float scale = 1.f);
  ~IGraphics() override;
  IGraphics(const IGraphics&) = delete;
  IGraphics& operator=(const IGraphics&) = delete;

  // Queries.
  int Width() const override { return width; }
  int Height() const override { return height; }
  IRECT GetBounds() const {
    return IRECT(0.f, 0.f, static_cast<float>(width), static_cast<float>(height));
  }
  float GetDrawScale() const override { return drawScale; }
  float GetScreenScale() const { return screenScale; }
  // Size of the window content in device pixels.
  int WindowPixelWidth() const;
  int WindowPixelHeight() const;
  int FPS() const { return frameRate; }
  bool GetResizingInProcess() const { return resizingInProcess; }
  // The renderer context of the frames; valid for the lifetime of this object.
  NVGcontext* GetDrawContext() const { return vg; }
  iplug::IEditorDelegate& GetDelegate() const { return delegate; }

  // Identifiers stored by the graphics factory.
  void SetBundleID(const char* id) { bundleID = id ? id : ""; }
  void SetAppGroupID(const char* id) { appGroupID = id ? id : ""; }
  void SetSharedResourcesSubPath(const char* path) { sharedResourcesSubPath = path ? path : ""; }
  const std::string& GetBundleID() const { return bundleID; }
  const std::string& GetAppGroupID() const { return appGroupID; }
  const std::string& GetSharedResourcesSubPath() const { return sharedResourcesSubPath; }

  // Set-up, in the order a layout function uses it.
  // Loads a font file (absolute, or found among the program's resources) under a name.
  bool LoadFont(const char* fontID, const char* fileNameOrPath);
  void EnableMouseOver(bool enable) { enableMouseOver = enable; }
  bool MouseOverEnabled() const { return enableMouseOver; }
  void AttachPanelBackground(const IPattern& pattern);
  // Takes ownership; controls attached later lie above earlier ones.
  IControl* AttachControl(IControl* control, int ctrlTag = kNoTag, const char* group = "");
  // Takes ownership; the resizer lies above every control.
  void AttachCornerResizer(ICornerResizerControl* control, EUIResizerMode sizeMode,
                           bool relayout = false);
  int NControls() const { return static_cast<int>(controls.size()); }
  IControl* GetControl(int index) const;
  ICornerResizerControl* GetCornerResizer() const { return cornerResizer.get(); }
  EUIResizerMode GetResizerMode() const { return resizerMode; }
  bool GetLayoutOnResize() const { return layoutOnResize; }
  void RemoveAllControls();
  void SetSizeConstraints(const SizeConstraints& limits) { constraints = limits; }
  const SizeConstraints& GetSizeConstraints() const { return constraints; }

  // Services for controls.
  // Opens a one-line text field over bounds holding str; the typed text reaches the control's
  // OnTextEntryCompletion(text, valIdx). An entry already open is committed first.
  void CreateTextEntry(IControl& control, const IText& text, const IRECT& bounds,
                       const char* str = "", int valIdx = 0);
  void SetMouseCursor(ECursor cursor);
  ECursor GetMouseCursor() const { return mouseCursor; }
  // Opens a web, mail or file address, or an absolute folder path, in the desktop's default
  // application; false when the address is refused or the desktop fails to open it.
  bool OpenURL(const char* url);
  // Shows a box with the text and one OK button over the window; returns at once.
  void ShowMessageBox(const std::string& text, const std::string& title);
  // Resizes the interface to w x h points at draw scale scale; with needsPlatformResize the
  // window itself is resized too. Sizes are limited to the size constraints.
  void Resize(int w, int h, float scale, bool needsPlatformResize = true) override;
  // The window was resized from outside (the user or the host), to pixel size w x h.
  void OnParentWindowResize(int pixelWidth, int pixelHeight);

  // Corner-resizer drag, called by ICornerResizerControl.
  void StartDragResize();
  void OnDragResize(int newWidth, int newHeight, float newScale);
  void EndDragResize();

  // Input in window points; backends and tests feed these. timeMs is the event's time on any
  // monotonic millisecond clock, used to recognise double clicks.
  void OnMouseDown(float x, float y, const IMouseMod& mod, std::int64_t timeMs);
  void OnMouseUp(float x, float y, const IMouseMod& mod);
  // A move with a captured control is a drag, otherwise a hover.
  void OnMouseMove(float x, float y, const IMouseMod& mod);
  void OnMouseWheel(float x, float y, const IMouseMod& mod, float delta);
  // The pointer left the window.
  void OnMouseLeave();
  // The pointer grab of a running drag was taken away (another window grabbed the pointer, the
  // window lost the focus): the captured control hears a release where the pointer last was,
  // so no drag stays half done.
  void OnMouseGrabBroken();
  ClickSeries& GetClickSeries() { return clicks; }
  IControl* GetCapturedControl() const { return capturedControl; }
  IControl* GetMouseOverControl() const { return mouseOverControl; }

  // Text entry state.
  bool IsTextEntryOpen() const { return textEntry.has_value(); }
  const std::optional<TextEntryRequest>& GetTextEntry() const { return textEntry; }
  // The field was confirmed (Enter or focus loss): the text, cut to the field's length and made
  // valid UTF-8, reaches the control.
  void CommitTextEntry(const std::string& text);
  // The field was dismissed (Escape): the control hears nothing.
  void CancelTextEntry();

  // Frame loop.
  // True when a frame must be drawn: some control is dirty, or the window needs a full redraw.
  bool IsDirty();
  void SetAllControlsDirty();
  // Something will have to be drawn: a backend whose frame clock stopped, as nothing was to be
  // drawn, starts it again. Controls call it when they become dirty.
  virtual void ResumeFrames() {}
  // True while the next frame draws the whole window (a new size, scale or control).
  bool FullRedrawPending() const { return fullRedraw; }
  // Asks every visible control for its damage (IControl::AddDamage) and draws into the back
  // buffer only the damaged parts, each with every control that reaches into it in z-order (the
  // rest of the back buffer keeps the last frame); then marks the controls clean. Nothing
  // damaged: nothing is drawn and the frame does not count. A frame waits a bounded time for a
  // free surface; one whose target is empty is cancelled, one whose target cannot be drawn is
  // skipped and reported. Every frame begun gives its surface back.
  void Draw();
  // The parts of the back buffer the last Draw changed (empty when it drew nothing); a backend
  // copies only these to the screen.
  const std::vector<PixelBox>& LastDamage() const { return damage; }
  // While a control draws: the part of the window (points) the frame changes; the controls may
  // leave out what lies wholly outside it. The whole window in a full frame.
  const IRECT& GetDrawArea() const { return drawArea; }
  // True from the damage question to the end of a Draw: a control drawn in several parts of one
  // frame sees the same frame in each.
  bool IsDrawingFrame() const { return drawingFrame; }
  // Plain drawing: every frame draws the whole window whatever the controls report, the
  // controls keep no pictures between frames, and the renderer draws through Cairo alone
  // (NVG_CAIRO_PLAIN): the reference for pixel tests.
  void SetPlainDrawing(bool plain);
  bool PlainDrawing() const { return plainDrawing; }
  // Where the frame loop reports waits and skipped frames.
  void SetFrameEvents(FrameEvents events) { frameEvents = std::move(events); }
  // The surfaces frames take; a backend that shows pictures later holds its slot until then.
  SurfaceRing& GetSurfaces() { return surfaces; }
  // The back buffer the last frame was drawn into (ARGB32, WindowPixelWidth x WindowPixelHeight);
  // null before the first frame.
  cairo_surface_t* GetBackBuffer() const { return backBuffer; }
  // Frames drawn so far.
  std::int64_t FrameCount() const { return frameCount; }

  // The platform window (a GtkWidget for the GTK backend) or null.
  virtual void* OpenWindow(void* parent) = 0;
  virtual void CloseWindow() = 0;
  virtual void* GetWindow() const = 0;

 protected:
  // Whether the platform's target can take a frame now.
  virtual DrawTarget PlatformDrawTarget() const { return DrawTarget::Ready; }
  // What a backend does for each request; called after the core updated its own state.
  virtual void CreatePlatformTextEntry(const TextEntryRequest& request) = 0;
  virtual void RemovePlatformTextEntry() = 0;
  // What the open field holds right now (confirmed when the user clicks beside it).
  virtual std::string PlatformTextEntryText() const = 0;
  virtual void SetPlatformCursor(ECursor cursor) = 0;
  virtual bool OpenPlatformURL(const std::string& uri) = 0;
  virtual void ShowPlatformMessageBox(const std::string& text, const std::string& title) = 0;
  virtual void PlatformResize(const ResizeRequest& request) = 0;
  virtual void OnFontLoaded(const std::string& path) { (void)path; }
  void SetScreenScale(float scale);

 private:
  IControl* ControlAt(float x, float y) const;
  void UpdateMouseOver(float x, float y, const IMouseMod& mod);
  void ForgetControl(IControl* control);
  bool EnsureBackBuffer();
  void DrawBox(const PixelBox& box, bool whole);

  iplug::IEditorDelegate& delegate;
  int width;
  int height;
  int frameRate;
  float drawScale;
  float screenScale = 1.f;
  std::string bundleID;
  std::string appGroupID;
  std::string sharedResourcesSubPath;

  NVGcontext* vg = nullptr;
  cairo_surface_t* backBuffer = nullptr;
  std::int64_t frameCount = 0;
  // One surface: the picture is copied to the screen before the next frame begins.
  SurfaceRing surfaces{1};
  FrameEvents frameEvents;
  bool fullRedraw = true;
  bool plainDrawing = false;
  bool drawingFrame = false;
  std::vector<PixelBox> damage;
  std::vector<IRECT> damagedAreas;
  IRECT drawArea;

  std::vector<std::unique_ptr<IControl>> controls;
  std::unique_ptr<ICornerResizerControl> cornerResizer;
  EUIResizerMode resizerMode = EUIResizerMode::Scale;
  bool layoutOnResize = false;
  SizeConstraints constraints;
  bool resizingInProcess = false;

  bool enableMouseOver = false;
  IControl* capturedControl = nullptr;
  IControl* mouseOverControl = nullptr;
  float lastX = 0.f;
  float lastY = 0.f;
  ClickSeries clicks;

  std::optional<TextEntryRequest> textEntry;
  ECursor mouseCursor = ECursor::ARROW;
};

// Wheel delta from a scroll event: +1 per step away from the user (up), -1 towards (down);
// smooth scrolling reports dy in steps with y growing downwards.
enum class ScrollDirection { Up, Down, Left, Right, Smooth };
float WheelDeltaFromScroll(ScrollDirection direction, double smoothDeltaY);

// The desktop's name of a pointer shape (the CSS cursor names).
const char* CursorName(ECursor cursor);

}  // namespace iplug::igraphics
