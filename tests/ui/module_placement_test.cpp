/*
 * Checks the rectangle helpers and the ModuleLayout tree: how a layout string parses into weighted
 * horizontal and vertical splits, and how Place, Dividers and Groups turn that tree into
 * rectangles for an area. It also checks how minimum sizes bound divider drags, and how Add,
 * Remove, Attach and Tidy keep the tree whole. Most expected figures follow one rule seen in the
 * cases: each split gives 6 units to every gap between children and shares the rest by weight. The
 * last test edits layouts at random and checks the invariants after every step.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "tests/ui/layout_checks.h"
#include "tests/ui/module_kinds.h"
#include "ui/geometry.h"
#include "ui/module_layout.h"

namespace spectrum_ui {
namespace {

// Area the default layout is checked against; its right edge is 1092 and its bottom 608, which the
// hit tests below rely on.
constexpr Rect kDefaultArea{8, 48, 1084, 560};

// Records a failure, with the text, when Parse refuses it, but still returns the layout so the
// caller's own checks run.
ModuleLayout Parsed(const std::string& text) {
  ModuleLayout layout;
  EXPECT_TRUE(ModuleLayout::Parse(text, layout)) << text;
  return layout;
}

// Halves round away from zero on both sides, so 2.5 gives 3 and -2.5 gives -3, while 2.49 stays at
// 2.
TEST(Geometry, RoundingTakesHalvesAwayFromZero) {
  struct Case {
    float value, rounded;
  } cases[] = {{2.5f, 3}, {-2.5f, -3}, {0.5f, 1}, {-0.5f, -1}, {2.49f, 2}, {700.53f, 701}, {0, 0}};
  for (const Case& c : cases) EXPECT_EQ(Rounded(c.value), c.rounded) << c.value;
}

// Contains is half-open: {10,20,5,5} holds its corner (10,20) but not x 15 or y 25, which are its
// right() and bottom(); a default Rect therefore holds no point.
TEST(Geometry, AZeroRectangleContainsNoPoint) {
  const Rect zero;
  EXPECT_FALSE(zero.Contains(0, 0));
  const Rect r{10, 20, 5, 5};
  EXPECT_TRUE(r.Contains(10, 20));
  EXPECT_FALSE(r.Contains(15, 22));
  EXPECT_FALSE(r.Contains(12, 25));
  EXPECT_EQ(r.right(), 15);
  EXPECT_EQ(r.bottom(), 25);
}

// Width 1084 less two 6-unit gaps leaves 1072 for three modules. Dividers sit at unrounded
// positions, 700.51 and 700.51+6+218.69=925.2, while the module widths match rounding each edge:
// 700.51 to 701, 706.51 to 707 and 925.2 to 925, giving 693 and 218, with 161 filling up to 1092.
TEST(ModulePlacement, DefaultLayoutFillsTheDefaultModuleArea) {
  const ModuleLayout layout = ModuleLayout::Default();
  const std::vector<PlacedModule> placed = layout.Place(kDefaultArea);
  const std::vector<PlacedModule> expected = {
      {MK(0), {8, 48, 693, 560}}, {MK(4), {707, 48, 218, 560}}, {MK(3), {931, 48, 161, 560}}};
  EXPECT_EQ(placed, expected);

  const std::vector<ModuleDivider> dividers = layout.Dividers(kDefaultArea);
  ASSERT_EQ(dividers.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(dividers[i].path.empty()) << i;
    EXPECT_EQ(dividers[i].gap, i);
    EXPECT_FALSE(dividers[i].axis) << i;
    EXPECT_EQ(dividers[i].strip.w, 6.0f) << i;
    EXPECT_EQ(dividers[i].strip.h, 560.0f) << i;
    EXPECT_EQ(dividers[i].strip.y, 48.0f) << i;
  }
  EXPECT_NEAR(dividers[0].strip.x, 8 + 692.51f, 0.01f);
  EXPECT_NEAR(dividers[1].strip.x, 8 + 692.51f + 6 + 218.69f, 0.01f);
}

// Worked cases: 106 less one gap is 100, halved to 50. With 107, the 101 left is shared as 0.01 to
// 1, since zero and negative weights count as 0.01, giving 1 and 100. Three children in 10 need 12
// units of gaps, so each gets 0. One child has no gap and takes all 80.
TEST(ModulePlacement, SizesShareTheSpaceLeftByTheGaps) {
  struct Case {
    const char* name;
    float extent;
    std::vector<float> weights;
    std::vector<float> sizes;
  } cases[] = {
      {"even halves", 106, {1, 1}, {50, 50}},
      {"zero weight counts as 0.01", 107, {0, 1}, {1, 100}},
      {"negative weight counts as 0.01", 107, {-5, 1}, {1, 100}},
      {"gaps wider than the extent", 10, {1, 1, 1}, {0, 0, 0}},
      {"single child takes everything", 80, {0.3f}, {80}},
      {"nothing to share", 100, {}, {}},
  };
  for (const Case& c : cases) {
    const std::vector<float> sizes = ModuleLayout::Sizes(c.extent, c.weights);
    ASSERT_EQ(sizes.size(), c.sizes.size()) << c.name;
    for (size_t i = 0; i < sizes.size(); ++i) EXPECT_NEAR(sizes[i], c.sizes[i], 1e-4) << c.name;
  }
}

// A default-constructed layout has an empty root, and all three queries return nothing rather than
// a zero-size module.
TEST(ModulePlacement, EmptyLayoutPlacesNothing) {
  const ModuleLayout layout;
  EXPECT_TRUE(layout.Place(kDefaultArea).empty());
  EXPECT_TRUE(layout.Dividers(kDefaultArea).empty());
  EXPECT_TRUE(layout.Groups(kDefaultArea).empty());
}

// The fractional x and y show that the maximised module gets the area unchanged, not rounded; with
// one module shown there is nothing to divide or group.
TEST(ModulePlacement, MaximisedModuleTakesTheWholeAreaAlone) {
  ModuleLayout layout = ModuleLayout::Default();
  layout.maximised = MK(4);
  const Rect area{8.5f, 48.25f, 1084, 560};
  const std::vector<PlacedModule> expected = {{MK(4), area}};
  EXPECT_EQ(layout.Place(area), expected);
  EXPECT_TRUE(layout.Dividers(area).empty());
  EXPECT_TRUE(layout.Groups(area).empty());
}

// MK(7) is not in the default tree, so the setting has no effect and all three modules are still
// placed.
TEST(ModulePlacement, MaximisedKindMissingFromTheTreeIsIgnored) {
  ModuleLayout layout = ModuleLayout::Default();
  layout.maximised = MK(7);
  EXPECT_EQ(layout.Place(kDefaultArea).size(), 3u);
}

// Each group is a split node, with its path of child indices from the root, its modules in
// depth-first order, its axis and its rectangle. The top row gets 0.4 of 606 less one gap:
// 600*0.4=240. The deeper layout shows groups are ordered by depth, so {1} comes before {0,1}.
TEST(ModulePlacement, GroupsComeShallowestFirst) {
  const ModuleLayout layout = Parsed("T:V(H(0@1,4@1)@0.4,3@0.6)");
  const Rect area{0, 0, 1000, 606};
  const std::vector<LayoutGroup> groups = layout.Groups(area);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_TRUE(groups[0].path.empty());
  EXPECT_EQ(groups[0].modules, (std::vector<ModuleKind>{MK(0), MK(4), MK(3)}));
  EXPECT_TRUE(groups[0].axis);
  EXPECT_EQ(groups[0].rect, area);
  EXPECT_EQ(groups[1].path, (std::vector<int32_t>{0}));
  EXPECT_EQ(groups[1].modules, (std::vector<ModuleKind>{MK(0), MK(4)}));
  EXPECT_FALSE(groups[1].axis);
  EXPECT_EQ(groups[1].rect, (Rect{0, 0, 1000, 240}));

  const ModuleLayout deeper = Parsed("T:H(V(0@1,H(1@1,2@1)@1)@1,V(3@1,4@1)@1)");
  std::vector<std::vector<int32_t>> paths;
  for (const LayoutGroup& g : deeper.Groups(area)) paths.push_back(g.path);
  EXPECT_EQ(paths, (std::vector<std::vector<int32_t>>{{}, {0}, {1}, {0, 1}}));
}

// A root that is a single module has no split, so it has no group.
TEST(ModulePlacement, LoneModuleHasNoGroups) {
  EXPECT_TRUE(Parsed("T:0").Groups(kDefaultArea).empty());
}

// The vertical root splits 406 into 200, a 6-unit strip at y 200, and 200. The inner row then
// splits its 606 by 200 area into 300, a strip at x 300, and 300. Each divider's path names the
// split it belongs to.
TEST(ModulePlacement, NestedDividersFollowTheirGap) {
  const ModuleLayout layout = Parsed("T:V(H(0@1,4@1)@1,3@1)");
  const std::vector<ModuleDivider> dividers = layout.Dividers({0, 0, 606, 406});
  ASSERT_EQ(dividers.size(), 2u);
  EXPECT_TRUE(dividers[0].path.empty());
  EXPECT_TRUE(dividers[0].axis);
  EXPECT_EQ(dividers[0].strip, (Rect{0, 200, 606, 6}));
  EXPECT_EQ(dividers[1].path, (std::vector<int32_t>{0}));
  EXPECT_FALSE(dividers[1].axis);
  EXPECT_EQ(dividers[1].strip, (Rect{300, 0, 6, 200}));
}

// Along a split's axis the children's minimums add up, plus 6 per gap; across it the largest child
// minimum wins. So the row needs 300+190+6 in width, and the root stacks the row's 200 over
// MK(3)'s 160 with a gap, while its width minimum is the row's 496. An empty node needs nothing.
TEST(ModulePlacement, MinimumSizesAddAlongTheAxisAndTakeTheLargestAcross) {
  const ModuleLayout layout = Parsed("T:V(H(0@1,4@1)@1,3@1)");
  const LayoutNode& row = layout.root.children[0];
  EXPECT_EQ(ModuleLayout::MinSize(row, false), 300 + 190 + 6);
  EXPECT_EQ(ModuleLayout::MinSize(row, true), 200);
  EXPECT_EQ(ModuleLayout::MinSize(layout.root, true), 200 + 160 + 6);
  EXPECT_EQ(ModuleLayout::MinSize(layout.root, false), 496);
  EXPECT_EQ(ModuleLayout::MinSize(LayoutNode{}, false), 0);
}

// FindGroup returns the node whose modules are exactly the given set, in any order. It returns
// nullptr when no node holds that set alone, as for {0,3}, which lie in two different children.
// Collect appends kinds in depth-first order.
TEST(ModulePlacement, FindGroupMatchesTheSetOfKinds) {
  ModuleLayout layout = Parsed("T:V(H(0@1,4@1)@1,3@1)");
  EXPECT_EQ(ModuleLayout::FindGroup(layout.root, {MK(4), MK(0)}), &layout.root.children[0]);
  EXPECT_EQ(ModuleLayout::FindGroup(layout.root, {MK(3), MK(4), MK(0)}), &layout.root);
  EXPECT_EQ(ModuleLayout::FindGroup(layout.root, {MK(3)}), &layout.root.children[1]);
  EXPECT_EQ(ModuleLayout::FindGroup(layout.root, {MK(0), MK(3)}), nullptr);
  std::vector<ModuleKind> kinds;
  ModuleLayout::Collect(layout.root, kinds);
  EXPECT_EQ(kinds, (std::vector<ModuleKind>{MK(0), MK(4), MK(3)}));
}

// The width less the 6-unit gap is split equally at first: 706 gives 350 each, so +20 gives 370
// and 330. A drag stops where either side reaches its minimum. At 306 both halves are 150, already
// below 300, so shrinking the spectrum is refused. Growing it by 50 stops after 40, when the level
// meter hits 110, giving 190.
TEST(ModulePlacement, DividerDragStopsAtTheMinimumSizes) {
  // Spectrum (minimum width 300) beside a level meter (110).
  struct Case {
    const char* name;
    float width;
    float delta;
    float spectrum, level;
  } cases[] = {
      {"free move", 706, 20, 370, 330},
      {"level stops at its minimum", 706, 1000, 590, 110},
      {"spectrum stops at its minimum", 706, -1000, 300, 400},
      {"narrow spectrum cannot shrink", 306, -50, 150, 150},
      {"narrow spectrum can still grow", 306, 50, 190, 110},
  };
  for (const Case& c : cases) {
    ModuleLayout layout = Parsed("T:H(0@1,3@1)");
    const Rect area{0, 0, c.width, 300};
    const ModuleDivider divider = layout.Dividers(area).at(0);
    layout.DragDivider(divider, c.delta, area);
    const std::vector<PlacedModule> placed = layout.Place(area);
    ASSERT_EQ(placed.size(), 2u) << c.name;
    EXPECT_EQ(placed[0].rect.w, c.spectrum) << c.name;
    EXPECT_EQ(placed[1].rect.w, c.level) << c.name;
  }
}

// Starts from weights far from summing to one and drags the second divider far left; afterwards
// each weight is at least 0.01 and together they add to one within 0.011.
TEST(ModulePlacement, DividerDragLeavesWeightsThatSumToOne) {
  ModuleLayout layout = Parsed("T:H(0@0.001,3@5,4@1)");
  const Rect area{0, 0, 1500, 400};
  layout.DragDivider(layout.Dividers(area).at(1), -4000, area);
  float sum = 0;
  for (const LayoutNode& child : layout.root.children) {
    EXPECT_GE(child.weight, 0.01f);
    sum += child.weight;
  }
  EXPECT_NEAR(sum, 1.0f, 0.011f);
}

// Divider 1 belongs to the top row, which is 1000 wide after its gap, so +100 turns 500/500 into
// 600/400, that is weights 0.6 and 0.4. The root's weights stay as parsed.
TEST(ModulePlacement, DividerDragChangesOnlyItsOwnSplit) {
  ModuleLayout layout = Parsed("T:V(H(0@1,4@1)@1,3@1)");
  const Rect area{0, 0, 1006, 606};
  layout.DragDivider(layout.Dividers(area).at(1), 100, area);
  EXPECT_EQ(layout.root.children[0].weight, 1.0f);
  EXPECT_EQ(layout.root.children[1].weight, 1.0f);
  EXPECT_FLOAT_EQ(layout.root.children[0].children[0].weight, 0.6f);
  EXPECT_FLOAT_EQ(layout.root.children[0].children[1].weight, 0.4f);
}

// Each divider names no valid split of the parsed tree, or the delta is NaN, and the drag must
// leave the whole layout equal to its copy.
TEST(ModulePlacement, DividerDragWithAStaleDividerDoesNothing) {
  auto divider = [](std::vector<int32_t> path, int32_t gap, bool axis) {
    return ModuleDivider{{}, std::move(path), gap, axis};
  };
  struct Case {
    const char* name;
    ModuleDivider divider;
    float delta;
  } cases[] = {
      {"path beyond the children", divider({5}, 0, false), 50},
      {"negative path index", divider({-1}, 0, false), 50},
      {"path through a leaf", divider({1, 0}, 0, false), 50},
      {"gap without a next child", divider({0}, 1, false), 50},
      {"negative gap", divider({0}, -1, false), 50},
      {"wrong axis", divider({0}, 0, true), 50},
      {"not a number", divider({0}, 0, false), std::nanf("")},
  };
  for (const Case& c : cases) {
    ModuleLayout layout = Parsed("T:V(H(0@1,4@1)@1,3@1)");
    const ModuleLayout before = layout;
    layout.DragDivider(c.divider, c.delta, {0, 0, 1006, 606});
    EXPECT_EQ(layout, before) << c.name;
  }
}

// The cases use -1 for no module. The default modules end at x 701 and start at 707, and Contains
// excludes right and bottom edges, so 700.9 hits MK(0) and 701 to 706 hit nothing. The point
// (1091,607) is the last point of MK(3) before 1092 and 608.
TEST(ModulePlacement, PointInTheGapBetweenModulesHitsNoModule) {
  const std::vector<PlacedModule> placed = ModuleLayout::Default().Place(kDefaultArea);
  struct Case {
    float x, y;
    int kind;
  } cases[] = {{8, 48, 0},     {700.9f, 100, 0}, {701, 100, -1}, {704, 100, -1},  {707, 48, 4},
               {1091, 607, 3}, {1092, 100, -1},  {500, 608, -1}, {500, 47.9f, -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(ModuleAt(placed, c.x, c.y), ModuleKindOf(c.kind)) << c.x << "," << c.y;
  }
}

// The fixed seed makes any failure repeatable from the run and step in the message. Runs alternate
// between the default layout and an empty one, and each step picks a random area, so placement is
// checked at many sizes.
TEST(ModuleLayout, RandomEditsKeepTheTreeWhole) {
  std::mt19937 random(20240611);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  for (int run = 0; run < 300; ++run) {
    ModuleLayout layout = run % 2 ? ModuleLayout::Default() : ModuleLayout{};
    for (int step = 0; step < 80; ++step) {
      // Values 0 and 1 both add, so adds come twice as often as each other operation and the tree
      // keeps growing against removals.
      const int op = pick(0, 4);
      const Rect area{0, 0, static_cast<float>(pick(100, 2600)),
                      static_cast<float>(pick(100, 1600))};
      std::string what;
      if (op <= 1) {
        const int kind = pick(0, 9);
        const int before = ModuleLayout::Count(layout.root);
        // Add may refuse a kind; the count rises by one only when it reports success.
        const bool added = layout.Add(MK(kind));
        EXPECT_EQ(ModuleLayout::Count(layout.root), before + (added ? 1 : 0));
        what = "add " + std::to_string(kind);
      } else if (op == 2) {
        const int kind = pick(0, 9);
        // About one remove in four first makes the removed kind the maximised one, so removing a
        // maximised module is covered.
        if (pick(0, 3) == 0 && ModuleLayout::Find(layout.root, MK(kind)))
          layout.maximised = MK(kind);
        layout.Remove(MK(kind));
        EXPECT_EQ(ModuleLayout::Find(layout.root, MK(kind)), nullptr);
        what = "remove " + std::to_string(kind);
      } else if (op == 3) {
        const std::vector<ModuleDivider> dividers = layout.Dividers(area);
        // A layout with one module or none has no divider to drag, so the step is skipped, and so
        // are its checks.
        if (dividers.empty()) continue;
        const ModuleDivider& d = dividers[static_cast<size_t>(pick(0, int(dividers.size()) - 1))];
        layout.DragDivider(d, static_cast<float>(pick(-800, 800)), area);
        what = "drag";
      } else {
        // A move as the drag-and-drop code makes it: remove, attach beside another module,
        // and keep the result only when it can be stored.
        const int kind = pick(0, 9);
        const int target = pick(0, 9);
        if (kind == target || !ModuleLayout::Find(layout.root, MK(kind)) ||
            !ModuleLayout::Find(layout.root, MK(target))) {
          continue;
        }
        // Works on a copy so that a result Storable rejects leaves the layout as it was.
        ModuleLayout next = layout;
        next.Remove(MK(kind));
        next.Attach(*ModuleLayout::Find(next.root, MK(target)), static_cast<DropSide>(pick(0, 3)),
                    LayoutNode{MK(kind), false, 1.0f, {}}, 0.4f, pick(0, 1) == 1);
        ModuleLayout::Tidy(next.root);
        next.root.weight = 1.0f;
        if (next.Storable()) layout = std::move(next);
        what = "move";
      }
      ASSERT_TRUE(test_support::HoldsLayoutInvariants(layout))
          << "run " << run << " step " << step << " after " << what;
      const std::vector<PlacedModule> placed = layout.Place(area);
      // While a maximised module is shown, only it is placed; otherwise every module in the tree
      // gets exactly one rectangle.
      ASSERT_EQ(placed.size(), layout.ShowsMaximised()
                                   ? 1u
                                   : static_cast<size_t>(ModuleLayout::Count(layout.root)));
      for (const PlacedModule& p : placed) {
        EXPECT_GE(p.rect.w, 0);
        EXPECT_GE(p.rect.h, 0);
        EXPECT_GE(p.rect.x, area.x);
        EXPECT_LE(p.rect.right(), area.right());
      }
    }
  }
}

}  // namespace
}  // namespace spectrum_ui
