/*
 * Turns a pointer position during a module drag into a Drop, and applies a Drop to a layout tree.
 * DropAt first tries group drops: the layout's groups come outermost first, and a pointer near a
 * group's edge, within 30 points for the root or 22 for an inner group, targets that whole group.
 * Otherwise the module under the pointer is the target, and the side is the edge nearest in
 * relative terms. ApplyDrop hands the result to ModuleLayout::MoveToGroup or Move, which refuse
 * moves they cannot make.
 */
#include "ui/module_drop.h"

#include <algorithm>
#include <string>

#include "ui/model.h"
#include "ui/module_layout.h"
#include "ui/window_layout.h"

namespace spectrum_ui {
namespace {

// The nearest of the four distances, ties keeping the earlier choice: right over left only when
// strictly nearer, then above, then below.
DropSide NearestSide(float left, float right, float top, float bottom, float& distance) {
  DropSide side = LeftOf;
  distance = left;
  if (right < left) {
    side = RightOf;
    distance = right;
  }
  if (top < distance) {
    side = Above;
    distance = top;
  }
  if (bottom < distance) {
    side = Below;
    distance = bottom;
  }
  return side;
}

Rect Strip(const Rect& r, DropSide side, float w, float h) {
  switch (side) {
    case LeftOf:
      return {r.x, r.y, w, r.h};
    case RightOf:
      return {r.right() - w, r.y, w, r.h};
    case Above:
      return {r.x, r.y, r.w, h};
    case Below:
      break;
  }
  // Below, and any other side value, falls through to the bottom strip.
  return {r.x, r.bottom() - h, r.w, h};
}

}  // namespace

Drop DropAt(const Model& model, const Layout& L, float x, float y) {
  static constexpr const char* where[4] = {"LEFT OF", "RIGHT OF", "ABOVE", "BELOW"};
  static constexpr const char* names[4] = {"LEFT OF ", "RIGHT OF ", "ABOVE ", "BELOW "};
  Drop drop;
  const std::optional<ModuleKind> moving = model.movingModule;
  // With fewer than two modules there is nothing to drop beside, so the drop stays invalid.
  if (ModuleLayout::Count(model.layout.root) < 2) return drop;
  if (!L.moduleArea.Contains(x, y)) return drop;
  // Over the moving module's own rectangle no drop is offered.
  if (moving && L.moduleRect[*moving].Contains(x, y)) return drop;

  for (const LayoutGroup& g : model.layout.Groups(L.moduleArea)) {
    const Rect& G = g.rect;
    if (!G.Contains(x, y)) continue;
    float distance = 0;
    const DropSide side = NearestSide(x - G.x, G.right() - x, y - G.y, G.bottom() - y, distance);
    const bool root = g.path.empty();
    // The negated comparison also rejects a NaN distance; a pointer 25 points inside the root's
    // left edge qualifies (under 30) but would not for an inner group (22).
    if (!(distance < (root ? 30.0f : 22.0f))) continue;
    const auto others = std::count_if(g.modules.begin(), g.modules.end(),
                                      [&](ModuleKind k) { return k != moving; });
    // An inner group holding at most one module besides the moving one is passed over; the root
    // never is.
    if (others <= 1 && !root) continue;

    drop.valid = true;
    drop.group = true;
    drop.path = g.path;
    drop.side = side;
    const float f = root ? 0.3f : 0.35f;
    // The preview is a strip along the chosen side: 30% of the root or 35% of an inner group,
    // capped at 420 wide or 300 tall; a 1000-wide root gives min(420, 300) = 300 for a left strip.
    drop.preview = Strip(G, side, std::min(420.0f, f * G.w), std::min(300.0f, f * G.h));
    if (root) {
      drop.hint = side == LeftOf || side == RightOf ? "FULL HEIGHT" : "FULL WIDTH";
    } else {
      drop.hint = std::string(where[side]) + " " + std::to_string(others) + " MODULES";
    }
    return drop;
  }

  const std::optional<ModuleKind> target = ModuleAt(L, x, y);
  if (!target || target == moving) return drop;
  const Rect& R = L.moduleRect[*target];
  // A zero-size or NaN rectangle would divide by zero in the fractions below.
  if (!(R.w > 0) || !(R.h > 0)) return drop;
  const float fx = (x - R.x) / R.w;
  const float fy = (y - R.y) / R.h;
  float distance = 0;
  // Distances are fractions of the rectangle, so a wide module does not favour top and bottom: at
  // fx 0.1, fy 0.3 the left side wins.
  const DropSide side = NearestSide(fx, 1 - fx, fy, 1 - fy, distance);
  drop.valid = true;
  drop.target = target;
  drop.side = side;
  drop.preview = Strip(R, side, 0.4f * R.w, 0.4f * R.h);
  drop.hint = std::string(names[side]) + ModuleInfoOf(*target).name;
  return drop;
}

bool ApplyDrop(const Drop& drop, ModuleKind movingModule, ModuleLayout& layout) {
  if (!drop.valid) return false;
  // Group drops name the group by a path into the tree DropAt saw; MoveToGroup checks that path
  // again.
  if (drop.group) return layout.MoveToGroup(movingModule, drop.path, drop.side);
  return drop.target && layout.Move(movingModule, *drop.target, drop.side);
}

}  // namespace spectrum_ui
