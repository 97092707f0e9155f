#pragma once
// The arrangement of display modules in the window: a tree of side-by-side and stacked splits
// with module leaves, its text form (stored in the session state and in presets), the structural
// edits, and its placement into rectangles. Plain values; every function runs on the main (UI)
// thread or on a copy held by whichever thread owns it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/geometry.h"
#include "ui/module_kind.h"
#include "ui/parameters.h"

namespace spectrum_ui {

// One row per module kind, in kind order: what differs between the kinds.
struct ModuleInfo {
  ModuleKind kind;
  const char* name;
  float minWidth;   // smallest width a divider drag may leave it, in points
  float minHeight;  // smallest height likewise
  bool opensBelow;  // a newly added module goes below the whole layout instead of to the right
  float weight;     // the share a newly added module takes
  SettingsTab settingsTab;  // the global page's tab that holds its parameters
  int colourModeParam;      // the parameter switching it to visible-light colours, or -1
  int colourGroup;          // its group on the colours pages, or -1 when it follows the look
  const char* leftTitle;    // the headings of its own settings page's two columns
  const char* rightTitle;
  const char* title;  // its panel's heading, or none where its drawer writes its own
};

inline constexpr ModuleInfo kModuleInfo[kModuleKinds] = {
    {ModuleKind::Spectrum, "SPECTRUM", 300, 200, false, 0.60f, SettingsTab::Analyzer,
     kSpectrumColours, 0, "ANALYSIS", "DISPLAY", nullptr},
    {ModuleKind::Loudness, "LOUDNESS", 230, 250, false, 0.30f, SettingsTab::Loudness, -1, 1,
     "TARGET", "DISPLAY", nullptr},
    {ModuleKind::Vu, "VU METER", 220, 130, false, 0.32f, SettingsTab::Vu, -1, 2, "CALIBRATION",
     "DISPLAY", "VU"},
    {ModuleKind::Level, "LEVEL", 110, 160, false, 0.15f, SettingsTab::Level, -1, -1,
     "LEVEL / SURROUND", "", "LEVEL"},
    {ModuleKind::Goniometer, "GONIOMETER", 190, 200, false, 0.24f, SettingsTab::Level, -1, -1,
     "DISPLAY", "", "GONIOMETER"},
    {ModuleKind::Scope, "OSCILLOSCOPE", 260, 140, true, 0.38f, SettingsTab::Scope, -1, -1,
     "DISPLAY", "", "OSCILLOSCOPE"},
    {ModuleKind::Spectrogram, "SPECTROGRAM", 280, 150, true, 0.42f, SettingsTab::Scope,
     kSpectrogramColours, 3, "DISPLAY", "", "SPECTROGRAM"},
    {ModuleKind::StereoSpectrum, "STEREO SPECTRUM", 200, 200, false, 0.26f, SettingsTab::Level,
     kStereoSpectrumColours, -1, "DISPLAY", "", "STEREO SPECTRUM"},
    {ModuleKind::Surround, "SURROUND", 260, 240, false, 0.34f, SettingsTab::Level, -1, -1, "FORMAT",
     "", "SURROUND"},
    {ModuleKind::Phase, "PHASE CORRELATION", 300, 170, true, 0.40f, SettingsTab::Level, -1, 4,
     "DISPLAY", "", "PHASE CORRELATION"},
};

constexpr bool RowsInKindOrder() {
  for (int k = 0; k < kModuleKinds; ++k) {
    if (KindNumber(kModuleInfo[k].kind) != k) return false;
  }
  return true;
}
static_assert(RowsInKindOrder(), "the module table is indexed by kind");

inline const ModuleInfo& ModuleInfoOf(ModuleKind kind) { return kModuleInfo[Index(kind)]; }

// A stored number outside 0..9 reads the nearest row, so a stray value never indexes past the
// table.
inline const ModuleInfo& ModuleInfoOf(int number) {
  return kModuleInfo[number < 0 ? 0 : number >= kModuleKinds ? kModuleKinds - 1 : number];
}

enum DropSide : int { LeftOf = 0, RightOf = 1, Above = 2, Below = 3 };

// The gap between neighbouring modules, in points.
inline constexpr float kModuleGap = 6.0f;

struct LayoutNode {
  std::optional<ModuleKind> module;  // the kind of a leaf; none for a split
  bool axis = false;                 // split: false = side by side ("H"), true = stacked ("V")
  float weight = 1.0f;               // share among the siblings along the parent's axis
  std::vector<LayoutNode> children;

  bool IsLeaf() const { return module.has_value(); }
  bool operator==(const LayoutNode&) const = default;
};

struct PlacedModule {
  ModuleKind module = ModuleKind::Spectrum;
  Rect rect;  // snapped to whole points
  bool operator==(const PlacedModule&) const = default;
};

// A draggable gap between child `gap` and child `gap` + 1 of the split node at `path`.
struct ModuleDivider {
  Rect strip;
  std::vector<int32_t> path;  // child indices from the root; empty for the root
  int32_t gap = 0;
  bool axis = false;  // true: stacked children, so the strip lies horizontally
};

// A split node seen as a drop target.
struct LayoutGroup {
  std::vector<int32_t> path;
  Rect rect;                        // not snapped
  std::vector<ModuleKind> modules;  // kinds inside, in tree order
  bool axis = false;
};

struct ModuleLayout {
  LayoutNode root;                      // the empty layout is a split with no children
  std::optional<ModuleKind> maximised;  // kind shown alone over the whole module area, if any

  // The reader accepts nodes down to this depth (root = 0); edits that would go deeper are
  // refused so that a stored layout always reads back.
  static constexpr int kMaxDepth = 8;
  static constexpr int kMaxChildren = 10;
  static constexpr float kMaxWeight = 1000000.0f;

  bool operator==(const ModuleLayout&) const = default;

  // Spectrum, goniometer and level meter side by side.
  static ModuleLayout Default();

  std::string Serialize() const;
  // On success replaces `out` and returns true; on any error `out` is left as it was.
  static bool Parse(std::string_view text, ModuleLayout& out);
  static void Write(const LayoutNode& node, std::string& text);
  static bool Read(std::string_view text, size_t& position, LayoutNode& out, PerKind<bool>& used,
                   int depth);
  // The older "weight:id@weight,...|..." rows form, into `out`'s root only.
  static bool ParseRows(std::string_view text, ModuleLayout& out);

  // False for kinds already present, or when the result would nest deeper than the reader
  // accepts; the layout is then unchanged.
  bool Add(ModuleKind kind);
  // Moves module `kind` beside module `target` on side `side`. False, with the layout unchanged,
  // when the move is impossible or its result could not be stored.
  bool Move(ModuleKind kind, ModuleKind target, DropSide side);
  // Moves module `kind` beside the group (split node) at `path`. Works on a copy: when the group
  // no longer forms one node once the module is taken out, the layout stays as it was.
  bool MoveToGroup(ModuleKind kind, const std::vector<int>& path, DropSide side);
  void Remove(ModuleKind kind);
  static bool RemoveFrom(LayoutNode& node, ModuleKind kind);
  // Inserts `node` beside `target` (a node of this layout's tree); does not tidy.
  void Attach(LayoutNode& target, DropSide side, LayoutNode node, float weight, bool shareOfGroup);
  static void Tidy(LayoutNode& node);

  static const LayoutNode* Find(const LayoutNode& node, ModuleKind kind);
  static LayoutNode* Find(LayoutNode& node, ModuleKind kind);
  // Whether module `kind` is in the tree.
  bool Has(ModuleKind kind) const { return Find(root, kind) != nullptr; }
  static LayoutNode* ParentOf(LayoutNode& root, const LayoutNode* target, size_t& index);
  static int Count(const LayoutNode& node);
  // Deepest node depth below `node` (a lone leaf is 0).
  static int Depth(const LayoutNode& node);
  // Whether the text form of this layout reads back: depth, child counts and kinds in range.
  bool Storable() const;

  std::vector<PlacedModule> Place(const Rect& area) const;
  std::vector<ModuleDivider> Dividers(const Rect& area) const;
  std::vector<LayoutGroup> Groups(const Rect& area) const;
  static void PlaceNode(const LayoutNode& node, const Rect& rect, std::vector<PlacedModule>& out);
  static void DividersOf(const LayoutNode& node, const Rect& rect, std::vector<int>& path,
                         std::vector<ModuleDivider>& out);
  static void GroupsOf(const LayoutNode& node, const Rect& rect, std::vector<int>& path,
                       std::vector<LayoutGroup>& out);
  static std::vector<float> Weights(const LayoutNode& node);
  static std::vector<float> Sizes(float extent, const std::vector<float>& weights);
  // The rectangles of a split node's children, in order.
  static std::vector<Rect> ChildRects(const LayoutNode& node, const Rect& rect);
  static void Collect(const LayoutNode& node, std::vector<ModuleKind>& out);
  static LayoutNode* FindGroup(LayoutNode& node, std::vector<ModuleKind> modules);
  static float MinSize(const LayoutNode& node, bool axis);
  void DragDivider(const ModuleDivider& divider, float delta, const Rect& area);

  // True when `maximised` names a module present in the tree.
  bool ShowsMaximised() const;
};

// The kind of the first placed module whose rectangle holds the point, if any.
std::optional<ModuleKind> ModuleAt(const std::vector<PlacedModule>& modules, float x, float y);

}  // namespace spectrum_ui
