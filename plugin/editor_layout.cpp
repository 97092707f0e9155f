/*
 * Builds the analyser window on the first call and only re-lays it out on later ones, choosing by
 * whether the graphics object already holds controls. The view factory sits in a process-wide
 * atomic, so registering it and reading it during layout need no lock. The first build attaches
 * the background and then the optional view, the order the resize path relies on when it stretches
 * the first two controls.
 */
#include "plugin/editor_layout.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "plugin/spectrum_analyzer.h"
#include "render/resize_grip.h"
#include "ui/fonts.h"

namespace {

using iplug::igraphics::IColor;
using iplug::igraphics::IGraphics;
using iplug::igraphics::IRECT;

constexpr IColor kPanelColour(255, 16, 17, 19);
constexpr float kGripSize = 22.f;

std::atomic<AnalyzerViewFactory> gViewFactory{nullptr};

}  // namespace

void SetAnalyzerViewFactory(AnalyzerViewFactory factory) { gViewFactory.store(factory); }

AnalyzerViewFactory GetAnalyzerViewFactory() { return gViewFactory.load(); }

void LayoutAnalyzerEditor(SpectrumAnalyzer& plug, IGraphics& g) {
  const IRECT bounds = g.GetBounds();
  if (g.NControls() > 0) {
    for (int i = 0; i < std::min(g.NControls(), 2); ++i) {
      g.GetControl(i)->SetTargetAndDrawRECTs(bounds);
      g.GetControl(i)->OnResize();
    }
    return;
  }
  if (!spectrum_ui::LoadFonts(g)) std::fputs(kFontFailedLine, stderr);

  g.EnableMouseOver(true);
  g.AttachPanelBackground(kPanelColour);
  if (AnalyzerViewFactory factory = gViewFactory.load()) {
    if (iplug::igraphics::IControl* view = factory(bounds, plug))
      g.AttachControl(view, iplug::kNoTag, "");
  }
  const float w = bounds.W();
  const float h = bounds.H();
  // The grip's area is the 20 by 20 square ending one pixel in from the bottom-right corner; for
  // an 1100 by 640 window that is 1079..1099 across and 619..639 down.
  g.AttachCornerResizer(
      new ResizeGripControl(IRECT(w - 21.f, h - 21.f, w - 1.f, h - 1.f), kGripSize,
                            iplug::igraphics::COLOR_TRANSLUCENT, iplug::igraphics::COLOR_BLACK,
                            iplug::igraphics::COLOR_BLACK),
      iplug::igraphics::EUIResizerMode::Size, true);
}

void ResizeGripControl::OnMouseDblClick(float, float, const iplug::igraphics::IMouseMod&) {
  if (iplug::igraphics::IGraphics* ui = GetUI())
    ui->Resize(kDefaultWidth, kDefaultHeight, ui->GetDrawScale(), true);
}

void ResizeGripControl::Draw(iplug::igraphics::IGraphics& g) {
  const float s = spectrum_ui::GripSize(GetSize(), g.GetDrawScale());
  spectrum_ui::DrawResizeGrip(g.GetDrawContext(), GetRECT().R, GetRECT().B, s, GetMouseIsOver(),
                              g.GetResizingInProcess());
}
