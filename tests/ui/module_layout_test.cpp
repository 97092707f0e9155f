/*
 * Tests of ModuleLayout and the module kind table. They cover the fixed per-kind rows, the text
 * that Serialize writes and Parse reads, and the tree edits Add, Remove, Attach and Tidy. Most
 * tests build a layout from text with Parsed, change it, then compare the written text or the tree
 * with an exact expectation. Many also run HoldsLayoutInvariants, so each case re-checks the
 * tree's rules and its text round trip. The legacy row form, a row id and colon, is accepted and
 * comes back written in the T: tree form.
 */
#include "ui/module_layout.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <locale>
#include <string>

#include "tests/common/comma_locale.h"
#include "tests/ui/layout_checks.h"
#include "tests/ui/module_kinds.h"

namespace spectrum_ui {
namespace {

// Records a failed read as a test failure but still returns the layout, which is then the empty
// one because a rejected text leaves its target unchanged.
ModuleLayout Parsed(const std::string& text) {
  ModuleLayout layout;
  EXPECT_TRUE(ModuleLayout::Parse(text, layout)) << text;
  return layout;
}

// `splits` single-child splits around the spectrum module: the leaf sits at depth `splits`.
std::string Nested(int splits) {
  // For example Nested(2) gives T:H(V(0@1)@1); the axes alternate so no split shares its parent's
  // axis.
  std::string text = "T:";
  for (int i = 0; i < splits; ++i) text += (i % 2 == 0) ? "H(" : "V(";
  text += "0";
  for (int i = 0; i < splits; ++i) text += "@1)";
  return text;
}

TEST(ModuleKinds, TableHoldsEveryKindInOrder) {
  struct Row {
    const char* name;
    float minWidth, minHeight;
    bool opensBelow;
    float weight;
  } rows[] = {
      {"SPECTRUM", 300, 200, false, 0.60f},   {"LOUDNESS", 230, 250, false, 0.30f},
      {"VU METER", 220, 130, false, 0.32f},   {"LEVEL", 110, 160, false, 0.15f},
      {"GONIOMETER", 190, 200, false, 0.24f}, {"OSCILLOSCOPE", 260, 140, true, 0.38f},
      {"SPECTROGRAM", 280, 150, true, 0.42f}, {"STEREO SPECTRUM", 200, 200, false, 0.26f},
      {"SURROUND", 260, 240, false, 0.34f},   {"PHASE CORRELATION", 300, 170, true, 0.40f},
  };
  // The row index equals the stored kind number, 0 through 9.
  for (int kind = 0; kind < 10; ++kind) {
    const ModuleInfo& info = ModuleInfoOf(kind);
    EXPECT_STREQ(info.name, rows[kind].name) << "kind " << kind;
    EXPECT_EQ(info.minWidth, rows[kind].minWidth) << "kind " << kind;
    EXPECT_EQ(info.minHeight, rows[kind].minHeight) << "kind " << kind;
    EXPECT_EQ(info.opensBelow, rows[kind].opensBelow) << "kind " << kind;
    EXPECT_EQ(info.weight, rows[kind].weight) << "kind " << kind;
  }
}

TEST(ModuleKinds, KindsOutsideTheTableReadTheNearestRow) {
  // Numbers past either end clamp to the first or last row, even near the int limits.
  EXPECT_STREQ(ModuleInfoOf(10).name, "PHASE CORRELATION");
  EXPECT_STREQ(ModuleInfoOf(1 << 30).name, "PHASE CORRELATION");
  EXPECT_STREQ(ModuleInfoOf(-1).name, "SPECTRUM");
  EXPECT_STREQ(ModuleInfoOf(-(1 << 30)).name, "SPECTRUM");
}

TEST(ModuleLayout, DefaultLayoutWritesItsExactText) {
  const ModuleLayout layout = ModuleLayout::Default();
  // The weights need not sum to 1. 0.17647059 is 0.15 / 0.85: the level row's weight 0.15 taken as
  // a share of a group that already holds 1.0. A later test checks the same rule with 0.3 / 0.7.
  EXPECT_EQ(layout.Serialize(), "T:H(0@0.7600,4@0.2400,3@0.1765);max=-1");
  ASSERT_EQ(layout.root.children.size(), 3u);
  EXPECT_EQ(layout.root.children[0].weight, 0.76f);
  EXPECT_EQ(layout.root.children[1].weight, 0.24f);
  EXPECT_FLOAT_EQ(layout.root.children[2].weight, 0.17647059f);
  EXPECT_FALSE(layout.root.axis);
  EXPECT_EQ(layout.maximised, std::nullopt);
}

TEST(ModuleLayout, EmptyAndSingleModuleLayoutsWriteTheirShortForms) {
  ModuleLayout layout;
  // An empty tree writes nothing between T: and the max part, and a lone leaf writes just its kind
  // digit.
  EXPECT_EQ(layout.Serialize(), "T:;max=-1");
  ASSERT_TRUE(layout.Add(ModuleKind::Vu));
  EXPECT_EQ(layout.Serialize(), "T:2;max=-1");
}

// Several kinds of input are accepted. An empty text or a bare max part reads as the empty layout,
// a one-child split collapses to its leaf, and a kind may carry one leading zero. A max naming a
// kind outside the tree, outside 0..9 or beyond any integer becomes -1. Two weights of 1000000 are
// rescaled to 0.5 each. A nested split on its parent's axis is merged, its weight 1 divided 1:3
// into 0.25 and 0.75.
TEST(ModuleLayout, AcceptedTextsReadToTheirWrittenForm) {
  struct Case {
    const char* text;
    const char* written;
  } cases[] = {
      {"T:", "T:;max=-1"},
      {"", "T:;max=-1"},
      {";max=3", "T:;max=-1"},
      {"T:;max=-1", "T:;max=-1"},
      {"T:H(0@1)", "T:0;max=-1"},
      {"T:03", "T:3;max=-1"},
      {"T:H(V(0@1,1@1)@1,H(2@1,3@3)@1)",
       "T:H(V(0@1.0000,1@1.0000)@1.0000,2@0.2500,3@0.7500);max=-1"},
      {"1:0@0.6,4@0.4|1:3@1", "T:V(H(0@0.6000,4@0.4000)@1.0000,3@1.0000);max=-1"},
      {"1:0@1", "T:0;max=-1"},
      {"T:4;max=4", "T:4;max=4"},
      {"T:4;max=+4", "T:4;max=4"},
      {"T:4;max=3", "T:4;max=-1"},
      {"T:4;max=10", "T:4;max=-1"},
      {"T:4;max=-2", "T:4;max=-1"},
      {"T:4;max=4294967300", "T:4;max=-1"},
      {"T:4;max=-9223372036854775808", "T:4;max=-1"},
      {"T:4;max=99999999999999999999999999", "T:4;max=-1"},
      {"T:H(0@0,1@1)", "T:H(0@0.0000,1@1.0000);max=-1"},
      {"T:H(0@.5,1@1.)", "T:H(0@0.5000,1@1.0000);max=-1"},
      {"T:H(0@1000000,1@1000000)", "T:H(0@0.5000,1@0.5000);max=-1"},
      {"T:H(0@1,1@1,2@1,3@1,4@1,5@1,6@1,7@1,8@1,9@1)",
       "T:H(0@1.0000,1@1.0000,2@1.0000,3@1.0000,4@1.0000,5@1.0000,6@1.0000,7@1.0000,"
       "8@1.0000,9@1.0000);max=-1"},
      {"T:V(H(2@1)@2,5@1);max=5", "T:V(2@2.0000,5@1.0000);max=5"},
      // Weights just under the rescale limit whose four-decimal texts add up to just over it.
      {"T:H(V(H(1@4,0@170)@0)@900,3@100)", "T:H(1@0.0207,0@0.8793,3@0.1000);max=-1"},
  };
  for (const Case& c : cases) {
    ModuleLayout layout;
    // Set beforehand so each case shows that Parse replaces maximised rather than keeping the
    // earlier value.
    layout.maximised = MK(7);
    ASSERT_TRUE(ModuleLayout::Parse(c.text, layout)) << c.text;
    EXPECT_EQ(layout.Serialize(), c.written) << c.text;
    ModuleLayout again;
    // The written text must itself read back and write out unchanged.
    ASSERT_TRUE(ModuleLayout::Parse(c.written, again)) << c.written;
    EXPECT_EQ(again.Serialize(), c.written) << "read back from " << c.written;
    // The root's weight comes out as exactly 1 in every case.
    EXPECT_EQ(layout.root.weight, 1.0f) << c.text;
    EXPECT_TRUE(test_support::HoldsLayoutInvariants(layout)) << c.text;
  }
}

TEST(ModuleLayout, RejectedTextsLeaveTheTargetUnchanged) {
  // Refused here are repeated kinds, empty splits, signed or exponent weights, weights above
  // 1000000 or not finite, and stray, missing or space characters. Unknown or empty keys after the
  // semicolon are refused too. Legacy texts are refused when they have an empty row, four rows,
  // five cells, or bad ids and weights.
  const char* cases[] = {
      "T:H(0@1,0@1)",   // a kind twice
      "T:H()",          // split without children
      "T:H(0@+1,1@1)",  // signed weight
      "T:H(0@-1,1@1)",
      "T:H(0@1e2,1@1)",                                    // exponent
      "T:H(0@1,10@1)",                                     // leaf above 9
      "T:H(0@1,001@1)",                                    // three digits
      "T:H(0@1,1@1,2@1,3@1,4@1,5@1,6@1,7@1,8@1,9@1,0@1)",  // eleven children
      "T:H(0@1.2.3,1@1)",
      "T:H(0@.,1@1)",
      "T:H(0@,1@1)",
      "T:H(0@1000000.5,1@1)",
      "T:H(0@99999999999999999999999999999999999999999999999999999999999999999999,1@1)",
      "T:H(0@inf,1@1)",
      "T:H(0@nan,1@1)",
      "T:H(0@1,1@1)x",
      "T:H(0@1,1@1",
      "T:H(0@1;1@1)",
      "T:H(0,1)",
      "T:H0@1)",
      "T:X",
      "T:-1",
      "T:H(0 @1)",
      "T:0 ",
      "T:0;max=",
      "T:0;max=3a",
      "T:0;max= 3",
      "T:0;max=+",
      "T:0;max=+-3",
      "T:0;max=-",
      "T:0;maximised=0",
      "T:0;foo=3",
      "T:0;",
      "1:0@1|",                   // last row empty
      "1:0@1|1:1@1|1:2@1|1:3@1",  // four rows
      "1:0.5@1",                  // id not whole
      "1:0@1,1@1,2@1,3@1,4@1",    // five cells
      "1:",
      ":0@1",
      "1:0@",
      "1:@1",
      "1:0@1,0@1",
      "1:10@1",
      "1:-1@1",
      "1:0@-1",
      "1:inf@1",
      "1:0@nan",
      "1:0@1e999",
      "x",
      "|",
  };
  // The target holds a tree and a maximised kind, so an equality check would catch any partial
  // read.
  const ModuleLayout kept = Parsed("T:V(2@1,5@1);max=5");
  for (const char* text : cases) {
    ModuleLayout layout = kept;
    EXPECT_FALSE(ModuleLayout::Parse(text, layout)) << text;
    EXPECT_EQ(layout, kept) << text;
  }
}

TEST(ModuleLayout, NodesNestAtMostNineDeep) {
  ModuleLayout layout;
  // Depth 8 reads and collapses to the lone leaf; at depth 9 and beyond the whole text is refused.
  EXPECT_TRUE(ModuleLayout::Parse(Nested(8), layout));
  EXPECT_EQ(layout.Serialize(), "T:0;max=-1");
  EXPECT_FALSE(ModuleLayout::Parse(Nested(9), layout));
  EXPECT_FALSE(ModuleLayout::Parse(Nested(10), layout));
  EXPECT_FALSE(ModuleLayout::Parse(Nested(100000), layout));
}

TEST(ModuleLayout, FactoryPresetLayoutsReadBackUnchanged) {
  struct Case {
    const char* text;
    const char* written;
  } cases[] = {
      {"T:H(V(H(2@0.6,4@0.4)@0.4,0@0.6)@0.75,3@0.25)",
       "T:H(V(H(2@0.6000,4@0.4000)@0.4000,0@0.6000)@0.7500,3@0.2500);max=-1"},
      {"T:H(V(2@0.46,7@0.54)@0.223,V(0@0.55,H(4@0.4,1@0.6)@0.45)@0.652,3@0.125)",
       "T:H(V(2@0.4600,7@0.5400)@0.2230,V(0@0.5500,H(4@0.4000,1@0.6000)@0.4500)@0.6520,"
       "3@0.1250);max=-1"},
      {"T:H(V(H(1@0.435,0@0.565)@0.6,H(4@0.215,7@0.217,6@0.568)@0.4)@0.89,3@0.11)",
       "T:H(V(H(1@0.4350,0@0.5650)@0.6000,H(4@0.2150,7@0.2170,6@0.5680)@0.4000)@0.8900,"
       "3@0.1100);max=-1"},
  };
  for (const Case& c : cases) {
    // Reading the written text gives a tree equal to the first, and writing that again gives the
    // same text.
    const ModuleLayout first = Parsed(c.text);
    EXPECT_EQ(first.Serialize(), c.written) << c.text;
    const ModuleLayout second = Parsed(first.Serialize());
    EXPECT_EQ(second, first) << c.text;
    EXPECT_EQ(second.Serialize(), c.written) << c.text;
  }
}

// Kinds whose row sets opensBelow go under the whole layout. The root turns vertical with the old
// root as its first child, and the new module takes its table weight as share while the rest get 1
// minus it.
TEST(ModuleLayout, AddingAKindThatOpensBelowWrapsTheWholeLayout) {
  struct Case {
    int kind;
    float share;
  } cases[] = {{5, 0.38f}, {6, 0.42f}, {9, 0.40f}};
  for (const Case& c : cases) {
    ModuleLayout layout = ModuleLayout::Default();
    ASSERT_TRUE(layout.Add(MK(c.kind))) << c.kind;
    ASSERT_TRUE(layout.root.axis) << c.kind;
    ASSERT_EQ(layout.root.children.size(), 2u) << c.kind;
    EXPECT_EQ(layout.root.children[0].children.size(), 3u) << c.kind;
    EXPECT_EQ(layout.root.children[1].module, MK(c.kind));
    EXPECT_FLOAT_EQ(layout.root.children[1].weight, c.share) << c.kind;
    EXPECT_FLOAT_EQ(layout.root.children[0].weight, 1 - c.share) << c.kind;
  }
}

TEST(ModuleLayout, AddingToAStackedLayoutGoesRightOfTheTopRow) {
  ModuleLayout layout = Parsed("T:V(0@1,3@1)");
  ASSERT_TRUE(layout.Add(ModuleKind::Goniometer));
  // The top row is the lone spectrum leaf, so adding wraps it in a horizontal split: 0.24 for the
  // goniometer and 0.76 for the spectrum.
  EXPECT_EQ(layout.Serialize(), "T:V(H(0@0.7600,4@0.2400)@1.0000,3@1.0000);max=-1");
  ASSERT_TRUE(layout.Add(ModuleKind::Loudness));
  const LayoutNode& row = layout.root.children[0];
  ASSERT_EQ(row.children.size(), 3u);
  EXPECT_EQ(row.children[2].module, MK(1));
  // The row's sum is 1.0 before the add, so the loudness module gets 0.4286 and ends with 0.3 of
  // the new total 1.4286.
  EXPECT_FLOAT_EQ(row.children[2].weight, 1.0f * 0.3f / 0.7f);
}

TEST(ModuleLayout, AddRefusesKindsOutsideTheTableAndKindsPresent) {
  ModuleLayout layout = ModuleLayout::Default();
  const ModuleLayout before = layout;
  // A number outside the table names no kind, so it never reaches the layout.
  for (int number : {-1, 10, 1000}) EXPECT_EQ(ModuleKindOf(number), std::nullopt) << number;
  // Each default kind is already present, so Add fails and the layout stays equal.
  for (int kind : {0, 4, 3}) {
    EXPECT_FALSE(layout.Add(MK(kind))) << kind;
    EXPECT_EQ(layout, before) << kind;
  }
}

TEST(ModuleLayout, AddRefusesToNestDeeperThanTheReaderAccepts) {
  // Alternating splits put the stereo spectrum and surround modules at depth 8, the deepest the
  // text form holds; wrapping the root below would push them to depth 9.
  ModuleLayout layout =
      Parsed("T:H(0@1,V(1@1,H(2@1,V(3@1,H(4@1,V(6@1,H(9@1,V(7@1,8@1)@1)@1)@1)@1)@1)@1)@1)");
  // Scope opens below, so adding it would wrap the root and push the deepest leaves to depth 9.
  ASSERT_EQ(ModuleLayout::Depth(layout.root), 8);
  const ModuleLayout before = layout;
  EXPECT_FALSE(layout.Add(ModuleKind::Scope));
  EXPECT_EQ(layout, before);
  ModuleLayout reread;
  // The refused layout still writes text that the reader accepts.
  EXPECT_TRUE(ModuleLayout::Parse(layout.Serialize(), reread));
}

TEST(ModuleLayout, RemovingTheOnlyModuleEmptiesTheLayout) {
  ModuleLayout layout = Parsed("T:2;max=2");
  layout.Remove(MK(2));
  // The layout equals a default-constructed one, so maximised is reset along with the tree.
  EXPECT_EQ(layout, ModuleLayout{});
  EXPECT_EQ(layout.Serialize(), "T:;max=-1");
}

TEST(ModuleLayout, RemovingTheMaximisedModuleClearsMaximised) {
  ModuleLayout layout = ModuleLayout::Default();
  layout.maximised = MK(4);
  layout.Remove(MK(4));
  EXPECT_EQ(layout.maximised, std::nullopt);
  // The remaining weights keep their values; nothing is rescaled to fill the gap.
  EXPECT_EQ(layout.Serialize(), "T:H(0@0.7600,3@0.1765);max=-1");
}

TEST(ModuleLayout, RemovingOneOfThreeKeepsTheOtherWeights) {
  ModuleLayout layout = ModuleLayout::Default();
  layout.Remove(MK(0));
  ASSERT_EQ(layout.root.children.size(), 2u);
  EXPECT_EQ(layout.root.children[0].weight, 0.24f);
  EXPECT_FLOAT_EQ(layout.root.children[1].weight, 0.17647059f);
}

TEST(ModuleLayout, RemovingAnAbsentKindChangesNothing) {
  ModuleLayout layout = ModuleLayout::Default();
  layout.maximised = MK(0);
  const ModuleLayout before = layout;
  // Kinds 1, 2 and 9 are absent, and Remove must not even clear maximised.
  for (int kind : {1, 2, 9}) layout.Remove(MK(kind));
  EXPECT_EQ(layout, before);
}

TEST(ModuleLayout, RemovingFromANestedSplitCollapsesIt) {
  ModuleLayout layout = Parsed("T:H(V(0@1,1@1)@1,2@1)");
  // The vertical split is left with one child and disappears, its leaf joining the root row
  // directly.
  layout.Remove(MK(1));
  EXPECT_EQ(layout.Serialize(), "T:H(0@1.0000,2@1.0000);max=-1");
}

TEST(ModuleLayout, AttachBesideATargetWithoutGroupShareSplitsTheTargetsShare) {
  ModuleLayout layout = Parsed("T:H(0@0.5,1@0.5)");
  LayoutNode* target = ModuleLayout::Find(layout.root, MK(1));
  ASSERT_NE(target, nullptr);
  // Without the group share, the target's 0.5 is split 0.4 : 0.6, giving the new module 0.2 before
  // the target and the target 0.3.
  layout.Attach(*target, LeftOf, LayoutNode{MK(2), false, 1.0f, {}}, 0.4f, false);
  EXPECT_EQ(layout.Serialize(), "T:H(0@0.5000,2@0.2000,1@0.3000);max=-1");
}

TEST(ModuleLayout, AttachAcrossTheAxisWrapsTheTarget) {
  ModuleLayout layout = Parsed("T:H(0@0.5,1@0.5)");
  // Above crosses the root's horizontal axis, so the target is wrapped in a vertical split keeping
  // its 0.5, inside which the new leaf gets 0.4 and the target 0.6.
  layout.Attach(*ModuleLayout::Find(layout.root, MK(0)), Above, LayoutNode{MK(2), false, 1.0f, {}},
                0.4f, false);
  EXPECT_EQ(layout.Serialize(), "T:H(V(2@0.4000,0@0.6000)@0.5000,1@0.5000);max=-1");
}

TEST(ModuleLayout, AttachWithAnImpossibleShareStaysFinite) {
  ModuleLayout layout = Parsed("T:H(0@0.5,1@0.5)");
  // A share of 1.0 for the new module would leave nothing for the others; after Tidy the tree must
  // still pass every invariant.
  layout.Attach(layout.root, RightOf, LayoutNode{MK(2), false, 1.0f, {}}, 1.0f, true);
  ModuleLayout::Tidy(layout.root);
  EXPECT_TRUE(test_support::HoldsLayoutInvariants(layout));
}

TEST(ModuleLayout, TidyFlattensSameAxisSplitsAndDropsEmptyOnes) {
  LayoutNode root{
      std::nullopt,
      false,
      1.0f,
      {LayoutNode{std::nullopt, true, 1.0f, {}},
       LayoutNode{std::nullopt,
                  false,
                  2.0f,
                  {LayoutNode{MK(0), false, 1.0f, {}}, LayoutNode{MK(1), false, 3.0f, {}}}},
       LayoutNode{MK(2), false, 1.0f, {}}}};
  // The empty vertical split is dropped, and the horizontal child of weight 2 is merged into the
  // horizontal root, its 1 : 3 children scaled to 0.5 and 1.5.
  ModuleLayout::Tidy(root);
  ASSERT_EQ(root.children.size(), 3u);
  EXPECT_EQ(root.children[0].weight, 0.5f);
  EXPECT_EQ(root.children[1].weight, 1.5f);
  EXPECT_EQ(root.children[2].module, MK(2));
}

TEST(ModuleLayout, RepeatedAddAndRemoveKeepsTheTextReadable) {
  // A re-added module takes its share of the group's current sum, so cycling through a row of
  // seven modules multiplies the sum about twelvefold per round; left alone the weights would
  // pass what the reader accepts within a few rounds and the layout would be lost.
  const int kinds[] = {0, 1, 2, 3, 4, 7, 8};
  ModuleLayout layout;
  for (int kind : kinds) ASSERT_TRUE(layout.Add(MK(kind)));
  // 700 rounds remove and re-add each of the seven kinds 100 times, checking the tree and text
  // after every round.
  for (int i = 0; i < 700; ++i) {
    const int kind = kinds[i % 7];
    layout.Remove(MK(kind));
    ASSERT_TRUE(layout.Add(MK(kind)));
    ASSERT_TRUE(test_support::HoldsLayoutInvariants(layout)) << "round " << i;
  }
  EXPECT_EQ(ModuleLayout::Count(layout.root), 7);
}

TEST(ModuleLayout, WriterNeverEmitsTextTheReaderRejects) {
  ModuleLayout layout;
  layout.root =
      LayoutNode{std::nullopt,
                 false,
                 1.0f,
                 {LayoutNode{MK(0), false, -2.0f, {}}, LayoutNode{MK(1), false, std::nanf(""), {}},
                  LayoutNode{std::nullopt, true, 1.0f, {}}, LayoutNode{MK(2), false, 5e9f, {}},
                  LayoutNode{MK(3), false, -0.0f, {}}}};
  // Negative, NaN and negative-zero weights write as 0.0000 and the empty split is skipped. 5e9,
  // beyond the reader's limit, comes out as 1.0000.
  const std::string text = layout.Serialize();
  EXPECT_EQ(text, "T:H(0@0.0000,1@0.0000,2@1.0000,3@0.0000);max=-1");
  ModuleLayout reread;
  EXPECT_TRUE(ModuleLayout::Parse(text, reread)) << text;
}

TEST(ModuleLayout, FindParentAndCountWalkTheTree) {
  ModuleLayout layout = Parsed("T:H(V(0@1,1@1)@1,2@1)");
  EXPECT_EQ(ModuleLayout::Count(layout.root), 3);
  EXPECT_EQ(ModuleLayout::Count(LayoutNode{}), 0);
  EXPECT_EQ(ModuleLayout::Count(LayoutNode{MK(4), false, 1.0f, {}}), 1);
  const LayoutNode* one = ModuleLayout::Find(layout.root, MK(1));
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->module, MK(1));
  EXPECT_EQ(ModuleLayout::Find(layout.root, MK(5)), nullptr);
  // Starts at a value ParentOf must overwrite, showing that the index is written.
  size_t index = 99;
  LayoutNode* parent = ModuleLayout::ParentOf(layout.root, one, index);
  EXPECT_EQ(parent, &layout.root.children[0]);
  EXPECT_EQ(index, 1u);
  // The root has no parent. A node equal to a leaf in the tree but not part of it is not found
  // either.
  EXPECT_EQ(ModuleLayout::ParentOf(layout.root, &layout.root, index), nullptr);
  LayoutNode stranger{MK(1), false, 1.0f, {}};
  EXPECT_EQ(ModuleLayout::ParentOf(layout.root, &stranger, index), nullptr);
}

TEST(ModuleLayout, TextFormIgnoresACommaDecimalLocale) {
  char probe[16];
  std::string written;
  ModuleLayout reread, legacy;
  bool parsed = false, parsedRows = false;
  {
    // The locale lives only in this block; results are stored and checked after the block ends.
    test_support::CommaDecimalLocale locale;
    ASSERT_TRUE(locale.active()) << "de_DE.UTF-8 is not installed";
    // The snprintf probe shows the comma locale was in force while the layout was written and
    // read.
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    written = ModuleLayout::Default().Serialize();
    parsed = ModuleLayout::Parse("T:H(0@0.5,1@1.25);max=1", reread);
    parsedRows = ModuleLayout::Parse("1:0@0.6,4@0.4|1:3@1", legacy);
  }

  EXPECT_STREQ(probe, "0,5") << "the locale did not take effect";
  EXPECT_EQ(written, "T:H(0@0.7600,4@0.2400,3@0.1765);max=-1");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(reread.Serialize(), "T:H(0@0.5000,1@1.2500);max=1");
  ASSERT_TRUE(parsedRows);
  EXPECT_EQ(legacy.Serialize(), "T:V(H(0@0.6000,4@0.4000)@1.0000,3@1.0000);max=-1");
}

}  // namespace
}  // namespace spectrum_ui
