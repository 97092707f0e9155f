#pragma once
// The analyser's window as the graphics layer builds it: the fonts, the panel background, the
// analyser view and the corner grip, and their new areas after every resize. Main thread.

#include "platform/igraphics/icontrol.h"
#include "platform/igraphics/igraphics.h"

class SpectrumAnalyzer;

// Makes the control that covers the whole window and draws the analyser. The plug-in does not
// build it itself: the view ties the plug-in to the interface model and the drawing, which
// depend on the plug-in, so the program that links the view registers this once at start.
using AnalyzerViewFactory = iplug::igraphics::IControl* (*)(const iplug::igraphics::IRECT& bounds,
                                                            SpectrumAnalyzer& plug);

// Main thread, before a window opens. Without a factory (the plug-in's own tests and probe) the
// window shows its background and corner grip only.
void SetAnalyzerViewFactory(AnalyzerViewFactory factory);
AnalyzerViewFactory GetAnalyzerViewFactory();

inline constexpr const char* kFontFailedLine =
    "Quelmora: UI font failed to load; labels may be missing\n";

// The plug-in's layout function: on a graphics object without controls it builds the window; on
// one already built it only gives the background and the view the whole new area.
void LayoutAnalyzerEditor(SpectrumAnalyzer& plug, iplug::igraphics::IGraphics& g);

// The grip in the window's bottom-right corner: the graphics layer's corner resizer drawn as the
// analyser's own strokes (render/resize_grip.h), and a double click that brings the window back
// to its default size.
class ResizeGripControl : public iplug::igraphics::ICornerResizerControl {
 public:
  static constexpr int kDefaultWidth = 1100;
  static constexpr int kDefaultHeight = 640;

  using ICornerResizerControl::ICornerResizerControl;

  void OnMouseDblClick(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void Draw(iplug::igraphics::IGraphics& g) override;
};
