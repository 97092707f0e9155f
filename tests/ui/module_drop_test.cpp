#include "ui/module_drop.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/ui/module_kinds.h"
#include "tests/ui/rect_checks.h"
#include "ui/model.h"
#include "ui/window_layout.h"

namespace spectrum_ui {
namespace {

using test_support::ExpectRect;

Model Moving(int kind, const char* layoutText = nullptr) {
  Model model;
  if (layoutText) {
    EXPECT_TRUE(ModuleLayout::Parse(layoutText, model.layout)) << layoutText;
  }
  model.movingModule = ModuleKindOf(kind);
  return model;
}

Drop DropOf(const Model& model, float x, float y) {
  return DropAt(model, ComputeLayout(model), x, y);
}

const LayoutNode& Child(const ModuleLayout& layout, size_t i) { return layout.root.children[i]; }

TEST(ModuleDrop, LevelDroppedOnTheSpectrumsRightGoesRightOfIt) {
  Model model = Moving(3);
  const Drop drop = DropOf(model, 600, 300);
  ASSERT_TRUE(drop.valid);
  EXPECT_FALSE(drop.group);
  EXPECT_EQ(drop.target, MK(0));
  EXPECT_EQ(drop.side, RightOf);
  EXPECT_EQ(drop.hint, "RIGHT OF SPECTRUM");
  ExpectRect(drop.preview, {8 + 693 * 0.6f, 48, 693 * 0.4f, 560});

  // The level meter takes 40 % of the spectrum's share, right after it.
  const ModuleLayout before = model.layout;
  ASSERT_TRUE(ApplyDrop(drop, ModuleKind::Level, model.layout));
  ASSERT_EQ(model.layout.root.children.size(), 3u);
  EXPECT_EQ(Child(model.layout, 0).module, MK(0));
  EXPECT_EQ(Child(model.layout, 1).module, MK(3));
  EXPECT_EQ(Child(model.layout, 2).module, MK(4));
  EXPECT_NEAR(Child(model.layout, 0).weight, 0.6f * Child(before, 0).weight, 1e-5);
  EXPECT_NEAR(Child(model.layout, 1).weight, 0.4f * Child(before, 0).weight, 1e-5);
  EXPECT_NEAR(Child(model.layout, 2).weight, Child(before, 1).weight, 1e-5);
  EXPECT_EQ(model.layout.Serialize(), "T:H(0@0.4560,3@0.3040,4@0.2400);max=-1");
}

TEST(ModuleDrop, LeftEdgeOfTheAreaGivesFullHeight) {
  Model model = Moving(3);
  const Drop drop = DropOf(model, 10, 300);
  ASSERT_TRUE(drop.valid);
  EXPECT_TRUE(drop.group);
  EXPECT_TRUE(drop.path.empty());
  EXPECT_EQ(drop.side, LeftOf);
  EXPECT_EQ(drop.hint, "FULL HEIGHT");
  ExpectRect(drop.preview, {8, 48, 1084 * 0.3f, 560});

  ASSERT_TRUE(ApplyDrop(drop, ModuleKind::Level, model.layout));
  ASSERT_EQ(model.layout.root.children.size(), 3u);
  EXPECT_EQ(Child(model.layout, 0).module, MK(3));
  float sum = 0;
  for (const LayoutNode& child : model.layout.root.children) sum += child.weight;
  EXPECT_NEAR(Child(model.layout, 0).weight / sum, 0.3f, 1e-5);
}

TEST(ModuleDrop, WideAreaCapsTheRootPreviewAt420) {
  Model model = Moving(3);
  model.width = 2600;
  model.height = 1600;
  const Drop drop = DropOf(model, 10, 800);
  EXPECT_EQ(drop.hint, "FULL HEIGHT");
  EXPECT_EQ(drop.preview.w, 420);
}

// A stack: a row of spectrum and goniometer (0.5), the loudness module (0.3), the level meter
// (0.2). At 1100 x 640 the row is {8, 48, 1084, 277}.
constexpr const char* kStack = "T:V(H(0@0.5,4@0.5)@0.5,1@0.3,3@0.2);max=-1";

TEST(ModuleDrop, NearARowsBottomTheModuleGoesBelowTheRow) {
  Model model = Moving(3, kStack);
  const Layout L = ComputeLayout(model);
  // The row is 274 high (548 points shared 0.5 : 0.3 : 0.2): 10 above its bottom edge.
  const Drop drop = DropAt(model, L, 300, 48 + 274 - 10);
  ASSERT_TRUE(drop.valid);
  EXPECT_TRUE(drop.group);
  EXPECT_EQ(drop.path, std::vector<int32_t>{0});
  EXPECT_EQ(drop.side, Below);
  EXPECT_EQ(drop.hint, "BELOW 2 MODULES");

  ASSERT_TRUE(ApplyDrop(drop, ModuleKind::Level, model.layout));
  EXPECT_EQ(model.layout.Serialize(), "T:V(H(0@0.5000,4@0.5000)@0.3250,3@0.1750,1@0.3000);max=-1");
}

TEST(ModuleDrop, RootGroupWinsNearAnEdgeItSharesWithARow) {
  Model model = Moving(3, kStack);
  const Drop drop = DropOf(model, 300, 60);
  ASSERT_TRUE(drop.valid);
  EXPECT_TRUE(drop.path.empty());
  EXPECT_EQ(drop.side, Above);
  EXPECT_EQ(drop.hint, "FULL WIDTH");
}

TEST(ModuleDrop, MiddleOfAModuleChoosesTheLeftSide) {
  Model model = Moving(4, "T:V(0@0.5,4@0.5);max=-1");
  const Layout L = ComputeLayout(model);
  const Rect& r = L.moduleRect[ModuleKind::Spectrum];
  const Drop drop = DropAt(model, L, r.x + r.w / 2, r.y + r.h / 2);
  ASSERT_TRUE(drop.valid);
  EXPECT_EQ(drop.target, MK(0));
  EXPECT_EQ(drop.side, LeftOf);
  EXPECT_EQ(drop.hint, "LEFT OF SPECTRUM");
}

TEST(ModuleDrop, NoDropWithOneModuleOverItselfOrOutsideTheArea) {
  EXPECT_FALSE(DropOf(Moving(0, "T:0;max=-1"), 10, 300).valid);
  EXPECT_FALSE(DropOf(Moving(0, "T:0;max=-1"), 300, 300).valid);
  EXPECT_FALSE(DropOf(Moving(3), 1000, 300).valid);  // over the level meter itself
  EXPECT_FALSE(DropOf(Moving(3), 300, 20).valid);    // top bar
  EXPECT_FALSE(DropOf(Moving(3), 703, 300).valid);   // the gap between two modules
}

TEST(ModuleDrop, GroupWithASingleOtherModuleIsNoGroupTarget) {
  // The row holds the moving module and one other: near its inner edge the drop goes beside
  // that module instead.
  Model model = Moving(4, "T:V(H(0@0.5,4@0.5)@0.5,1@0.5);max=-1");
  const Drop drop = DropOf(model, 300, 48 + 277 - 5);
  ASSERT_TRUE(drop.valid);
  EXPECT_FALSE(drop.group);
  EXPECT_EQ(drop.target, MK(0));
  EXPECT_EQ(drop.side, Below);
  EXPECT_EQ(drop.hint, "BELOW SPECTRUM");
}

TEST(ModuleDrop, FailedGroupMoveLeavesTheLayoutUnchanged) {
  // A stacked parent holding a row of (a stack of two) and the dragged module: once the dragged
  // module is gone, the two no longer form one node of their own.
  Model model = Moving(3, "T:V(H(V(0@0.5,4@0.5)@0.6,3@0.4)@0.7,1@0.3);max=-1");
  const ModuleLayout before = model.layout;
  const Layout L = ComputeLayout(model);
  // The row is 387.8 high; its bottom edge is the only one it does not share with the area.
  const Drop drop = DropAt(model, L, 300, 430);
  ASSERT_TRUE(drop.valid);
  ASSERT_TRUE(drop.group);
  EXPECT_EQ(drop.path, std::vector<int32_t>{0});
  EXPECT_EQ(drop.hint, "BELOW 2 MODULES");
  EXPECT_FALSE(ApplyDrop(drop, ModuleKind::Level, model.layout));
  EXPECT_EQ(model.layout, before);
}

TEST(ModuleLayoutMove, RefusedMovesChangeNothing) {
  struct Case {
    int kind, target, side;
    const char* why;
  };
  const Case cases[] = {
      {0, 0, RightOf, "onto itself"},
      {1, 0, RightOf, "kind not in the tree"},
      {0, 1, RightOf, "target not in the tree"},
      {0, 4, 4, "side out of range"},
      {0, 4, -1, "negative side"},
  };
  for (const Case& c : cases) {
    ModuleLayout layout = ModuleLayout::Default();
    EXPECT_FALSE(layout.Move(MK(c.kind), MK(c.target), static_cast<DropSide>(c.side))) << c.why;
    EXPECT_EQ(layout, ModuleLayout::Default()) << c.why;
  }
  ModuleLayout single;
  single.Add(ModuleKind::Spectrum);
  EXPECT_FALSE(single.MoveToGroup(ModuleKind::Spectrum, {}, LeftOf));
}

TEST(ModuleLayoutMove, RefusedGroupMovesChangeNothing) {
  struct Case {
    std::vector<int> path;
    int side;
    const char* why;
  };
  const Case cases[] = {
      {{5}, LeftOf, "index outside the root's children"},
      {{0, 0}, LeftOf, "path through a leaf"},
      {{-1}, LeftOf, "negative index"},
      {{}, 7, "side out of range"},
  };
  for (const Case& c : cases) {
    ModuleLayout layout = ModuleLayout::Default();
    EXPECT_FALSE(layout.MoveToGroup(ModuleKind::Level, c.path, static_cast<DropSide>(c.side)))
        << c.why;
    EXPECT_EQ(layout, ModuleLayout::Default()) << c.why;
  }
  // A group holding only the moving module leaves nothing to move beside.
  ModuleLayout layout;
  ASSERT_TRUE(ModuleLayout::Parse("T:V(H(0@0.5,4@0.5)@0.5,3@0.5);max=-1", layout));
  const ModuleLayout before = layout;
  EXPECT_FALSE(layout.MoveToGroup(ModuleKind::Level, {1}, LeftOf));
  EXPECT_EQ(layout, before);
}

TEST(ModuleLayoutMove, MoveThatWouldNestTooDeepIsRefused) {
  // A chain of alternating splits whose deepest leaves sit at the deepest storable level.
  LayoutNode node{std::nullopt,
                  true,
                  1.0f,
                  {LayoutNode{MK(7), false, 1.0f, {}}, LayoutNode{MK(8), false, 1.0f, {}}}};
  for (int depth = 6; depth >= 0; --depth) {
    LayoutNode parent{std::nullopt, depth % 2 == 1, 1.0f, {}};
    parent.children.push_back(LayoutNode{MK(depth), false, 1.0f, {}});
    parent.children.push_back(std::move(node));
    node = std::move(parent);
  }
  node.children.push_back(LayoutNode{MK(9), false, 1.0f, {}});
  ModuleLayout layout;
  layout.root = node;
  ASSERT_TRUE(layout.Storable());
  ASSERT_EQ(ModuleLayout::Depth(layout.root), ModuleLayout::kMaxDepth);
  const ModuleLayout before = layout;
  // Beside the surround module across its stacked parent: the new wrapping split would go one level
  // deeper.
  EXPECT_FALSE(layout.Move(ModuleKind::Phase, ModuleKind::Surround, LeftOf));
  EXPECT_EQ(layout, before);
  // Along the parent's axis there is no new level.
  EXPECT_TRUE(layout.Move(ModuleKind::Phase, ModuleKind::Surround, Below));
  EXPECT_TRUE(layout.Storable());
}

TEST(ModuleLayoutMove, MoveResetsTheMaximisedModule) {
  ModuleLayout layout = ModuleLayout::Default();
  layout.maximised = MK(0);
  ASSERT_TRUE(layout.Move(ModuleKind::Level, ModuleKind::Spectrum, Below));
  EXPECT_EQ(layout.maximised, std::nullopt);
  EXPECT_EQ(ModuleLayout::Count(layout.root), 3);
}

}  // namespace
}  // namespace spectrum_ui
