/*
 * Helpers that turn a module layout's rules into gtest assertion results naming the first broken
 * rule. HoldsLayoutInvariants checks the root weight and then hands the tree to NodeHolds.
 * NodeHolds walks the tree depth first, and one array of ten flags records each module kind it
 * meets. The maximised kind is checked against those flags. Last, the layout is written to text
 * and read back, and SameTree must match the two trees and the reread layout must write identical
 * text.
 */
#pragma once
// What every edit of a module layout must leave behind, checked by the layout tests.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "ui/module_layout.h"

namespace test_support {

namespace layout_detail {

// Returns at the first failure, so used may be left partly filled; each whole-tree check starts
// from a fresh array.
inline testing::AssertionResult NodeHolds(const spectrum_ui::LayoutNode& node, bool isRoot,
                                          int depth, bool used[10]) {
  if (depth > spectrum_ui::ModuleLayout::kMaxDepth) {
    return testing::AssertionFailure() << "node at depth " << depth;
  }
  if (!std::isfinite(node.weight) || node.weight < 0 ||
      node.weight > spectrum_ui::ModuleLayout::kMaxWeight) {
    return testing::AssertionFailure() << "weight " << node.weight;
  }
  // A leaf's kind indexes used, so a kind met a second time anywhere in the tree fails.
  if (node.IsLeaf()) {
    const int kind = spectrum_ui::KindNumber(*node.module);
    if (kind > 9) return testing::AssertionFailure() << "kind " << kind;
    if (used[kind]) return testing::AssertionFailure() << "kind twice " << kind;
    if (!node.children.empty()) return testing::AssertionFailure() << "leaf with children";
    used[kind] = true;
    return testing::AssertionSuccess();
  }
  // Only an empty root, the empty layout, may have no children; any other split needs two or more.
  const bool emptyRoot = isRoot && node.children.empty();
  if (!emptyRoot && node.children.size() < 2) {
    return testing::AssertionFailure() << "split with " << node.children.size() << " children";
  }
  float sum = 0;
  for (const spectrum_ui::LayoutNode& child : node.children) {
    // A nested split on its parent's axis and a split with no children both fail here.
    if (!child.IsLeaf() && child.axis == node.axis) {
      return testing::AssertionFailure() << "split child of the same axis";
    }
    if (!child.IsLeaf() && child.children.empty()) {
      return testing::AssertionFailure() << "empty split child";
    }
    sum += child.weight;
    testing::AssertionResult inner = NodeHolds(child, false, depth + 1, used);
    if (!inner) return inner;
  }
  if (sum > 1000.5f) return testing::AssertionFailure() << "weights sum to " << sum;
  return testing::AssertionSuccess();
}

// Kind, axis and child count must match exactly, while weights only need to agree within a
// tolerance, and the root's weight is not compared.
inline testing::AssertionResult SameTree(const spectrum_ui::LayoutNode& a,
                                         const spectrum_ui::LayoutNode& b, bool isRoot) {
  if (a.module != b.module || a.axis != b.axis || a.children.size() != b.children.size()) {
    return testing::AssertionFailure() << "shape differs";
  }
  // The text keeps four decimals of every weight.
  if (!isRoot && std::fabs(a.weight - b.weight) > 6e-5f * std::max(1.0f, std::fabs(a.weight))) {
    // Example: 0.17647059 is written 0.1765, off by about 2.9e-5, inside the allowed 6e-5; above
    // weight 1 the allowance grows in proportion.
    return testing::AssertionFailure() << "weight " << a.weight << " read back as " << b.weight;
  }
  for (size_t i = 0; i < a.children.size(); ++i) {
    testing::AssertionResult inner = SameTree(a.children[i], b.children[i], false);
    if (!inner) return inner;
  }
  return testing::AssertionSuccess();
}

}  // namespace layout_detail

// The tree's invariants, and that its text reads back to the same layout.
inline testing::AssertionResult HoldsLayoutInvariants(const spectrum_ui::ModuleLayout& layout) {
  bool used[10] = {};
  // The root's weight must be exactly 1, not merely close.
  if (layout.root.weight != 1.0f) {
    return testing::AssertionFailure() << "root weight " << layout.root.weight;
  }
  testing::AssertionResult nodes = layout_detail::NodeHolds(layout.root, true, 0, used);
  if (!nodes) return nodes << " in " << layout.Serialize();
  // A maximised kind must be one that NodeHolds met in the tree.
  if (layout.maximised && !used[spectrum_ui::Index(*layout.maximised)]) {
    return testing::AssertionFailure() << "maximised " << KindNumber(*layout.maximised);
  }
  const std::string text = layout.Serialize();
  spectrum_ui::ModuleLayout reread;
  if (!spectrum_ui::ModuleLayout::Parse(text, reread)) {
    return testing::AssertionFailure() << "text does not read back: " << text;
  }
  if (reread.maximised != layout.maximised) {
    return testing::AssertionFailure() << "maximised lost in " << text;
  }
  testing::AssertionResult same = layout_detail::SameTree(layout.root, reread.root, true);
  if (!same) return same << " in " << text;
  // Writing the reread layout must give the same text, so a second round trip changes nothing.
  if (reread.Serialize() != text) {
    return testing::AssertionFailure() << text << " writes back as " << reread.Serialize();
  }
  return testing::AssertionSuccess();
}

}  // namespace test_support
