// What the program says when nothing can open a file of ours.

#include "ui/app_paths.h"

#include <gtest/gtest.h>

namespace {

TEST(AppPaths, ABoxSaysWhereAFileIsOrThatItIsMissing) {
  EXPECT_EQ(spectrum_ui::NotOpenedText("the manual", "/opt/q/README.md"),
            "Nothing on this computer could open the manual. It is here:\n/opt/q/README.md");
  EXPECT_EQ(spectrum_ui::NotOpenedText("the manual", ""),
            "The program's files do not hold the manual.");
}

}  // namespace
