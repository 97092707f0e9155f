#include "platform/igraphics/icontrol.h"

#include <cmath>

#include "platform/igraphics/igraphics.h"

namespace iplug::igraphics {
namespace {

NVGcolor ToNVG(const IColor& c) {
  return nvgRGBA(static_cast<unsigned char>(c.R), static_cast<unsigned char>(c.G),
                 static_cast<unsigned char>(c.B), static_cast<unsigned char>(c.A));
}

}  // namespace

IControl::IControl(const IRECT& bounds, int paramIdx, IActionFunction actionFunc)
    : mRECT(bounds), mParamIdx(paramIdx), mActionFunc(std::move(actionFunc)) {}

void IControl::OnMouseDown(float, float, const IMouseMod&) {}
void IControl::OnMouseUp(float, float, const IMouseMod&) {}
void IControl::OnMouseDrag(float, float, float, float, const IMouseMod&) {}
void IControl::OnMouseDblClick(float x, float y, const IMouseMod& mod) { OnMouseDown(x, y, mod); }
void IControl::OnMouseWheel(float, float, const IMouseMod&, float) {}

void IControl::OnMouseOver(float, float, const IMouseMod&) {
  const bool was = mMouseIsOver;
  mMouseIsOver = true;
  if (!was) SetDirty(false);
}

void IControl::OnMouseOut() {
  const bool was = mMouseIsOver;
  mMouseIsOver = false;
  if (was) SetDirty(false);
}

void IControl::OnTextEntryCompletion(const char*, int) {}

void IControl::SetDirty(bool triggerAction, int) {
  mDirty = true;
  if (mGraphics) mGraphics->ResumeFrames();
  if (triggerAction && mActionFunc) mActionFunc(this);
}

void IControl::SetRECT(const IRECT& bounds) {
  mRECT = bounds;
  mDirty = true;
}

void IControl::Hide(bool hide) {
  mHidden = hide;
  mDirty = true;
  if (mGraphics) mGraphics->SetAllControlsDirty();
}

IPanelControl::IPanelControl(const IRECT& bounds, const IPattern& pattern)
    : IControl(bounds), mPattern(pattern) {
  mIgnoreMouse = true;
}

void IPanelControl::Draw(IGraphics& g) {
  NVGcontext* vg = g.GetDrawContext();
  nvgBeginPath(vg);
  nvgRect(vg, mRECT.L, mRECT.T, mRECT.W(), mRECT.H());
  nvgFillColor(vg, ToNVG(mPattern.color));
  nvgFill(vg);
}

ICornerResizerControl::ICornerResizerControl(const IRECT& bounds, float size, const IColor& color,
                                             const IColor& mouseOverColor, const IColor& dragColor)
    : IControl(bounds),
      mSize(size),
      mColor(color),
      mMouseOverColor(mouseOverColor),
      mDragColor(dragColor) {}

void ICornerResizerControl::AnchorToCorner(int width, int height) {
  mGapRight = static_cast<float>(width) - mRECT.R;
  mGapBottom = static_cast<float>(height) - mRECT.B;
}

void ICornerResizerControl::OnWindowResize(int width, int height) {
  const float w = mRECT.W();
  const float h = mRECT.H();
  const float r = static_cast<float>(width) - mGapRight;
  const float b = static_cast<float>(height) - mGapBottom;
  SetRECT(IRECT(r - w, b - h, r, b));
}

void ICornerResizerControl::OnMouseDown(float x, float y, const IMouseMod&) {
  IGraphics* ui = GetUI();
  if (!ui) return;
  mGrabX = static_cast<float>(ui->Width()) - x;
  mGrabY = static_cast<float>(ui->Height()) - y;
  mDragging = true;
  ui->StartDragResize();
  SetDirty(false);
}

void ICornerResizerControl::OnMouseDrag(float x, float y, float, float, const IMouseMod&) {
  IGraphics* ui = GetUI();
  if (!ui || !mDragging) return;
  const float wantW = x + mGrabX;
  const float wantH = y + mGrabY;
  if (ui->GetResizerMode() == EUIResizerMode::Size) {
    // The pointer is in points of the current scale; the window keeps that scale.
    ui->OnDragResize(static_cast<int>(std::lround(wantW)), static_cast<int>(std::lround(wantH)),
                     ui->GetDrawScale());
  } else {
    // Scale mode keeps the size in points and scales the drawing with the pointer.
    const float ratio = std::fmax(wantW / static_cast<float>(ui->Width()),
                                  wantH / static_cast<float>(ui->Height()));
    ui->OnDragResize(ui->Width(), ui->Height(), ui->GetDrawScale() * ratio);
  }
}

void ICornerResizerControl::OnMouseUp(float, float, const IMouseMod&) {
  IGraphics* ui = GetUI();
  if (mDragging && ui) ui->EndDragResize();
  mDragging = false;
  SetDirty(false);
}

void ICornerResizerControl::OnMouseDblClick(float, float, const IMouseMod&) {}

void ICornerResizerControl::Draw(IGraphics& g) {
  NVGcontext* vg = g.GetDrawContext();
  const IColor& c = g.GetResizingInProcess() ? mDragColor : mMouseIsOver ? mMouseOverColor : mColor;
  nvgBeginPath(vg);
  nvgMoveTo(vg, mRECT.R, mRECT.T);
  nvgLineTo(vg, mRECT.R, mRECT.B);
  nvgLineTo(vg, mRECT.L, mRECT.B);
  nvgClosePath(vg);
  nvgFillColor(vg, ToNVG(c));
  nvgFill(vg);
}

}  // namespace iplug::igraphics
