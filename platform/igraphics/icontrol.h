#pragma once
// Controls: rectangles of the window that draw themselves and take mouse and text input.
// Every function here runs on the main (UI) thread.

#include <functional>
#include <string>
#include <vector>

#include "platform/igraphics/igraphics_structs.h"

namespace iplug::igraphics {

class IGraphics;
class IControl;

using IActionFunction = std::function<void(IControl*)>;

// The text-entry length a control starts with, in characters.
inline constexpr int kDefaultTextEntryLength = 32;

class IControl {
 public:
  explicit IControl(const IRECT& bounds, int param = kNoParameter,
                    IActionFunction action = nullptr);
  virtual ~IControl() = default;
  IControl(const IControl&) = delete;
  IControl& operator=(const IControl&) = delete;

  // Input, delivered by the graphics layer in window points.
  virtual void OnMouseDown(float x, float y, const IMouseMod& mod);
  virtual void OnMouseUp(float x, float y, const IMouseMod& mod);
  virtual void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod);
  // Takes the place of the second mouse-down of a double click.
  virtual void OnMouseDblClick(float x, float y, const IMouseMod& mod);
  // delta > 0 when the wheel turns away from the user (scrolls up).
  virtual void OnMouseWheel(float x, float y, const IMouseMod& mod, float delta);
  // Base versions keep the pointer-is-over flag; overrides call them last.
  virtual void OnMouseOver(float x, float y, const IMouseMod& mod);
  virtual void OnMouseOut();
  virtual void OnTextEntryCompletion(const char* str, int valIdx);
  // Called after the layer changed this control's rectangle or the window size.
  virtual void OnResize() {}

  virtual void Draw(IGraphics& g) = 0;
  // While true the control is drawn in the next frame.
  virtual bool IsDirty() { return dirty; }
  // Marks the control for redrawing; runs the action function when asked to.
  virtual void SetDirty(bool triggerAction = true, int valIdx = kNoValIdx);
  void SetClean() { dirty = false; }
  // Asked while the window asks for no frames: whether nothing the control shows can change
  // before input comes (or the audio state changes). By default while it is clean.
  virtual bool WaitsForInput() { return !IsDirty(); }
  // Asked once before each frame is drawn: adds the parts of the control (window points) whose
  // picture would differ from the last frame drawn; only those are drawn again. `full` says the
  // whole window is drawn anyway. By default the whole control while it is dirty.
  virtual void AddDamage(bool full, std::vector<IRECT>& areas) {
    if (full || IsDirty()) areas.push_back(rect);
  }

  const IRECT& GetRECT() const { return rect; }
  void SetRECT(const IRECT& bounds);
  // Sets both the drawing and the hit-testing rectangle (they are one rectangle here).
  void SetTargetAndDrawRECTs(const IRECT& bounds) { SetRECT(bounds); }

  IGraphics* GetUI() const { return graphics; }
  void SetGraphics(IGraphics* owner) { graphics = owner; }

  int GetParamIdx() const { return paramIdx; }
  int GetTag() const { return tag; }
  void SetTag(int newTag) { tag = newTag; }
  const std::string& GetGroup() const { return controlGroup; }
  void SetGroup(const char* name) { controlGroup = name ? name : ""; }

  int GetTextEntryLength() const { return textEntryLength; }
  void SetTextEntryLength(int length) { textEntryLength = length > 0 ? length : 1; }

  bool GetMouseIsOver() const { return mouseIsOver; }
  void SetMouseIsOver(bool over) {
    if (over != mouseIsOver) dirty = true;
    mouseIsOver = over;
  }

  bool IsHidden() const { return hidden; }
  void Hide(bool hide);
  bool GetIgnoreMouse() const { return ignoreMouse; }
  void SetIgnoreMouse(bool ignore) { ignoreMouse = ignore; }

 protected:
  IRECT rect;
  IGraphics* graphics = nullptr;
  int paramIdx = kNoParameter;
  int tag = kNoTag;
  std::string controlGroup;
  int textEntryLength = kDefaultTextEntryLength;
  bool mouseIsOver = false;
  bool dirty = true;
  bool hidden = false;
  bool ignoreMouse = false;
  IActionFunction actionFunc;
};

// Fills its rectangle with one pattern; the window background.
class IPanelControl : public IControl {
 public:
  IPanelControl(const IRECT& bounds, const IPattern& fill);
  void Draw(IGraphics& g) override;
  const IPattern& GetPattern() const { return pattern; }

 private:
  IPattern pattern;
};

// A small square in the window's bottom-right corner; dragging it resizes the window (size mode)
// or changes the drawing scale (scale mode). The layer keeps it above every other control.
class ICornerResizerControl : public IControl {
 public:
  ICornerResizerControl(const IRECT& bounds, float gripSize,
                        const IColor& restColor = COLOR_TRANSLUCENT,
                        const IColor& overColor = COLOR_BLACK,
                        const IColor& heldColor = COLOR_BLACK);

  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const IMouseMod& mod) override;
  void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod) override;
  void OnMouseDblClick(float x, float y, const IMouseMod& mod) override;
  void Draw(IGraphics& g) override;

  float GetSize() const { return size; }
  void SetSize(float newSize) { size = newSize; }

  // Called by the layer when the window size changed: the control keeps its distance from the
  // window's bottom-right corner.
  void OnWindowResize(int width, int height);
  // Remembers the distance from the window's bottom-right corner; called when attached.
  void AnchorToCorner(int width, int height);

 protected:
  float size;
  IColor color;
  IColor mouseOverColor;
  IColor dragColor;

 private:
  float gapRight = 0.f;
  float gapBottom = 0.f;
  float grabX = 0.f;  // from the pointer to the window's right edge when the drag began
  float grabY = 0.f;
  bool dragging = false;
};

}  // namespace iplug::igraphics
