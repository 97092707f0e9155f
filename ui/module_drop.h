#pragma once
// Where a dragged module would land for a pointer position: beside another module or beside a
// whole group near its edge, with the preview rectangle and the hint the drawing shows while the
// drag lasts. UI thread, on plain values.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/geometry.h"
#include "ui/module_layout.h"

namespace spectrum_ui {

struct Model;
struct Layout;

struct Drop {
  bool valid = false;
  std::optional<ModuleKind> target;  // the module to drop beside (module drops)
  DropSide side = RightOf;
  bool group = false;         // beside a split node rather than a module
  std::vector<int32_t> path;  // the group's child indices from the root
  Rect preview;
  std::string hint;
};

// `layout` is ComputeLayout(model); the model names the moving module.
Drop DropAt(const Model& model, const Layout& layout, float x, float y);

// UI thread: performs a valid drop of the model's moving module on `layout` (a copy of the
// model's tree). Returns false, leaving `layout` as it was, when the move cannot be made.
bool ApplyDrop(const Drop& drop, ModuleKind movingModule, ModuleLayout& layout);

}  // namespace spectrum_ui
