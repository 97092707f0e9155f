#pragma once
// The loudness module: the integrated loudness against the chosen target, bars for momentary and
// short-term loudness with their largest values, loudness range, largest true peak and the
// history graph of momentary and short-term loudness. Main thread, inside the frame; it reads
// the model and the layout and keeps nothing.

#include <string>
#include <vector>

#include "platform/nanovg/nanovg.h"
#include "ui/geometry.h"
#include "ui/model.h"
#include "ui/window_layout.h"

namespace spectrum_ui {

// The frame's loudness scale, from the parameters; a value that is not finite reads as its
// parameter's default.
struct LoudnessScale {
  double target = -14;   // LUFS
  double tolerance = 1;  // LU
  double truePeakLimit = -1;
  double top = -4;      // graph top, LUFS
  double bottom = -40;  // graph bottom, LUFS
  bool lu = false;      // values shown relative to the target
};
LoudnessScale LoudnessScaleOf(const Model& model);

// A level as its readout shows it ("%+.1f" relative to the target in the LU scale, else "%.1f"),
// or "-.-" when it is not finite or not above -70.
std::string LoudnessText(double level, const LoudnessScale& scale);

// Metrics of the numbers panel (points; offsets below the line named), by the panel's height
// class: short below 240 points, middle below 300, tall from 300. The short class has no MAX rows
// (their metrics are 0).
struct LoudnessPanelMetrics {
  float firstRule;                       // below the integrated baseline
  float barTop;                          // below the first rule
  float roomBelow;                       // kept below the bars
  float smallestBar;                     // height
  float labelY, valueY, maxY, largestY;  // below the bar top
  float largestSize, valueSize, valueSizeNarrow, labelSize, labelSizeNarrow;
  float secondRule;  // below the bars
};
const LoudnessPanelMetrics& LoudnessPanelMetricsOf(float panelHeight);

// The target readout's texts: `full` as the box shows it when it fits ("CUSTOM  -18.5",
// "STREAM  -14", or only the level in the narrow arrangement) and `level`, which takes its place
// when it does not. A target that is not whole keeps its decimal in both: the readout may drop
// the target's name, never round the level it names.
struct LoudnessTargetTexts {
  std::string full;
  std::string level;
};
LoudnessTargetTexts LoudnessTargetTextsOf(const Model& model, bool narrow);

// Colour of the distance d (LU) of the integrated loudness to the target: in target within the
// tolerance, too loud above it, the short-term colour below it.
NVGcolor TargetDistanceColour(double d, double tolerance, NVGcolor inTarget, NVGcolor tooLoud,
                              NVGcolor below);

// y of a level in a rectangle showing low..high (top), levels held to the range; a level that is
// not a number sits at the bottom.
float LoudnessY(const Rect& r, double level, double low, double high);

// One line of the graph's grids: where it lies and its label (empty when none is drawn).
struct GridLine {
  float at = 0;
  std::string label;
};
// The level lines of the history graph G, top down.
std::vector<GridLine> LoudnessLevelLines(const Rect& G, const LoudnessScale& scale);
// The time span of the graph in seconds for "Loudness History" (ALL: the trace's span, >= 10).
double LoudnessHistorySpan(const Model& model);
// The time lines of the history graph G for a span, NOW first.
std::vector<GridLine> LoudnessTimeLines(const Rect& G, double span);

void DrawLoudnessModule(NVGcontext* vg, const Model& model, const Layout& layout);

// One upright loudness bar in r: the well, the level from low to `value`, the largest value and
// the target line.
void DrawLoudnessBar(NVGcontext* vg, const Rect& r, double value, double peak, double target,
                     double low, double high, NVGcolor barColour, NVGcolor targetColour);

}  // namespace spectrum_ui
