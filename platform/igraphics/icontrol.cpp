/*
 * Gives IControl its default input handlers and dirty marking, and implements two ready-made
 * controls: a flat background panel and a corner grip that resizes the window. Controls reach
 * their IGraphics through the pointer it sets when attaching them. SetDirty wakes its frame loop,
 * Hide forces a full redraw, and the grip drives StartDragResize, OnDragResize and EndDragResize
 * in that order over one drag.
 */
#include "platform/igraphics/icontrol.h"

#include <cmath>

#include "platform/igraphics/igraphics.h"

namespace iplug::igraphics {
namespace {

// Packs the colour's channels into the NanoVG colour as bytes.
NVGcolor ToNVG(const IColor& c) {
  return nvgRGBA(static_cast<unsigned char>(c.R), static_cast<unsigned char>(c.G),
                 static_cast<unsigned char>(c.B), static_cast<unsigned char>(c.A));
}

}  // namespace

IControl::IControl(const IRECT& bounds, int param, IActionFunction action)
    : rect(bounds), paramIdx(param), actionFunc(std::move(action)) {}

void IControl::OnMouseDown(float, float, const IMouseMod&) {}
void IControl::OnMouseUp(float, float, const IMouseMod&) {}
void IControl::OnMouseDrag(float, float, float, float, const IMouseMod&) {}
// Without an override the second press of a double click acts as an ordinary press.
void IControl::OnMouseDblClick(float x, float y, const IMouseMod& mod) { OnMouseDown(x, y, mod); }
void IControl::OnMouseWheel(float, float, const IMouseMod&, float) {}

// Redraws only when the flag changes, and with triggerAction false so hovering never runs the
// action function.
void IControl::OnMouseOver(float, float, const IMouseMod&) {
  const bool was = mouseIsOver;
  mouseIsOver = true;
  if (!was) SetDirty(false);
}

void IControl::OnMouseOut() {
  const bool was = mouseIsOver;
  mouseIsOver = false;
  if (was) SetDirty(false);
}

void IControl::OnTextEntryCompletion(const char*, int) {}

// The graphics pointer is null until the control is attached; once it is set, ResumeFrames
// restarts a paused frame loop so the dirty control is drawn.
void IControl::SetDirty(bool triggerAction, int) {
  dirty = true;
  if (graphics) graphics->ResumeFrames();
  if (triggerAction && actionFunc) actionFunc(this);
}

// Marks the control dirty without waking the frame loop, unlike SetDirty.
void IControl::SetRECT(const IRECT& bounds) {
  rect = bounds;
  dirty = true;
}

// Hidden controls neither add damage nor draw, so the area a control leaves needs the full redraw
// that SetAllControlsDirty requests.
void IControl::Hide(bool hide) {
  hidden = hide;
  dirty = true;
  if (graphics) graphics->SetAllControlsDirty();
}

IPanelControl::IPanelControl(const IRECT& bounds, const IPattern& fill)
    : IControl(bounds), pattern(fill) {
  // ControlAt skips controls that ignore the mouse, so clicks on the background reach nothing or
  // the controls above it.
  ignoreMouse = true;
}

void IPanelControl::Draw(IGraphics& g) {
  NVGcontext* vg = g.GetDrawContext();
  nvgBeginPath(vg);
  nvgRect(vg, rect.L, rect.T, rect.W(), rect.H());
  // Only the pattern's colour is used; the fill is a single flat colour.
  nvgFillColor(vg, ToNVG(pattern.color));
  nvgFill(vg);
}

ICornerResizerControl::ICornerResizerControl(const IRECT& bounds, float gripSize,
                                             const IColor& restColor, const IColor& overColor,
                                             const IColor& heldColor)
    : IControl(bounds),
      size(gripSize),
      color(restColor),
      mouseOverColor(overColor),
      dragColor(heldColor) {}

// For example, in an 800 by 600 window a grip with R 790 and B 590 keeps gaps of 10 and 10.
void ICornerResizerControl::AnchorToCorner(int width, int height) {
  gapRight = static_cast<float>(width) - rect.R;
  gapBottom = static_cast<float>(height) - rect.B;
}

// Continuing the example, a resize to 1000 by 700 puts the grip at R 990 and B 690 with its width
// and height unchanged.
void ICornerResizerControl::OnWindowResize(int width, int height) {
  const float w = rect.W();
  const float h = rect.H();
  const float r = static_cast<float>(width) - gapRight;
  const float b = static_cast<float>(height) - gapBottom;
  SetRECT(IRECT(r - w, b - h, r, b));
}

// grabX is the distance from the pointer to the right edge: width 800 and x 795 give 5, so a drag
// to x 895 asks for width 900.
void ICornerResizerControl::OnMouseDown(float x, float y, const IMouseMod&) {
  IGraphics* ui = GetUI();
  if (!ui) return;
  grabX = static_cast<float>(ui->Width()) - x;
  grabY = static_cast<float>(ui->Height()) - y;
  dragging = true;
  ui->StartDragResize();
  // The redraw shows dragColor, since StartDragResize has set the resizing flag.
  SetDirty(false);
}

void ICornerResizerControl::OnMouseDrag(float x, float y, float, float, const IMouseMod&) {
  IGraphics* ui = GetUI();
  if (!ui || !dragging) return;
  const float wantW = x + grabX;
  const float wantH = y + grabY;
  // In size mode the requested size is rounded to whole points and then clamped by Resize to the
  // size constraints.
  if (ui->GetResizerMode() == EUIResizerMode::Size) {
    // The pointer is in points of the current scale; the window keeps that scale.
    ui->OnDragResize(static_cast<int>(std::lround(wantW)), static_cast<int>(std::lround(wantH)),
                     ui->GetDrawScale());
  } else {
    // Scale mode keeps the size in points and scales the drawing with the pointer.
    const float ratio = std::fmax(wantW / static_cast<float>(ui->Width()),
                                  wantH / static_cast<float>(ui->Height()));
    // For example, width 400, height 300 and a pointer asking for 600 by 300 give a ratio of 1.5,
    // so scale 1 becomes 1.5 and the size in points stays the same.
    ui->OnDragResize(ui->Width(), ui->Height(), ui->GetDrawScale() * ratio);
  }
}

void ICornerResizerControl::OnMouseUp(float, float, const IMouseMod&) {
  IGraphics* ui = GetUI();
  // EndDragResize runs only for a drag this control started; the dragging flag is cleared in any
  // case.
  if (dragging && ui) ui->EndDragResize();
  dragging = false;
  SetDirty(false);
}

// Empty, so the second press of a double click on the grip neither starts a drag nor resizes.
void ICornerResizerControl::OnMouseDblClick(float, float, const IMouseMod&) {}

void ICornerResizerControl::Draw(IGraphics& g) {
  NVGcontext* vg = g.GetDrawContext();
  // The held colour takes precedence over the hover colour for as long as any drag resize is in
  // process.
  const IColor& c = g.GetResizingInProcess() ? dragColor : mouseIsOver ? mouseOverColor : color;
  nvgBeginPath(vg);
  // The path is the triangle below the diagonal from the top-right to the bottom-left corner of
  // the rectangle.
  nvgMoveTo(vg, rect.R, rect.T);
  nvgLineTo(vg, rect.R, rect.B);
  nvgLineTo(vg, rect.L, rect.B);
  nvgClosePath(vg);
  nvgFillColor(vg, ToNVG(c));
  nvgFill(vg);
}

}  // namespace iplug::igraphics
