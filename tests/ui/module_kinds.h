#pragma once
// Module kinds in tests: written by their stored numbers where a table of cases is shorter so,
// and printed by number in failure messages.

#include <ostream>

#include "ui/module_kind.h"

namespace spectrum_ui {

// The kind stored as `number` (0..9).
constexpr ModuleKind MK(int number) { return ModuleKind{number}; }

inline std::ostream& operator<<(std::ostream& out, ModuleKind kind) {
  return out << KindNumber(kind);
}

inline void PrintTo(ModuleKind kind, std::ostream* out) { *out << KindNumber(kind); }

}  // namespace spectrum_ui

// Tests outside the namespace write kinds the same way.
using spectrum_ui::MK;
