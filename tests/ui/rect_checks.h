#pragma once
// Comparing laid-out rectangles with the figures a test expects, to a thousandth of a point.

#include <gtest/gtest.h>

#include <string>

#include "ui/geometry.h"

namespace test_support {

inline std::string Text(const spectrum_ui::Rect& r) {
  return "{" + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " + std::to_string(r.w) +
         ", " + std::to_string(r.h) + "}";
}

inline void ExpectRect(const spectrum_ui::Rect& got, spectrum_ui::Rect want,
                       const std::string& what = "") {
  EXPECT_NEAR(got.x, want.x, 1e-3) << what << " " << Text(got);
  EXPECT_NEAR(got.y, want.y, 1e-3) << what << " " << Text(got);
  EXPECT_NEAR(got.w, want.w, 1e-3) << what << " " << Text(got);
  EXPECT_NEAR(got.h, want.h, 1e-3) << what << " " << Text(got);
}

}  // namespace test_support
