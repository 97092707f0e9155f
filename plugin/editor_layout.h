#pragma once
// The analyser's window as the graphics layer builds it: the fonts, the panel background, the
// analyser view and the corner grip, and their new areas after every resize. Main thread.

#include "platform/igraphics/igraphics.h"

class SpectrumAnalyzer;

inline constexpr const char* kFontFailedLine =
    "Quelmora: UI font failed to load; labels may be missing\n";

// The plug-in's layout function: on a graphics object without controls it builds the window; on
// one already built it only gives the background and the view the whole new area.
void LayoutAnalyzerEditor(SpectrumAnalyzer& plug, iplug::igraphics::IGraphics& g);
