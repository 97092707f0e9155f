// Where the program finds its manual, and what it says when nothing can open a file of ours.

#include "ui/app_paths.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "tests/common/temp_home.h"

namespace {

TEST(AppPaths, TheManualAmongTheProgramsResourcesComesFirst) {
  test_support::TempHome home;
  const std::string fromSource = spectrum_ui::ManualFile();
  ASSERT_FALSE(fromSource.empty()) << "the README of the source tree serves the build tree";
  EXPECT_TRUE(std::filesystem::is_regular_file(fromSource));

  const std::string resources = home.path() + "/resources";
  std::filesystem::create_directories(resources);
  std::ofstream(resources + "/README.md") << "# manual\n";
  ::setenv("QUELMORA_RESOURCES", resources.c_str(), 1);
  EXPECT_EQ(spectrum_ui::ManualFile(), resources + "/README.md");
  ::unsetenv("QUELMORA_RESOURCES");
  EXPECT_EQ(spectrum_ui::ManualFile(), fromSource);
}

TEST(AppPaths, ABoxSaysWhereAFileIsOrThatItIsMissing) {
  EXPECT_EQ(spectrum_ui::NotOpenedText("the manual", "/opt/q/README.md"),
            "Nothing on this computer could open the manual. It is here:\n/opt/q/README.md");
  EXPECT_EQ(spectrum_ui::NotOpenedText("the manual", ""),
            "The program's files do not hold the manual.");
}

}  // namespace
