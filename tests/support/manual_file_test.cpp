// Where the program finds its manual.

#include "support/manual_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "tests/common/temp_home.h"

namespace {

TEST(ManualFile, TheManualAmongTheProgramsResourcesComesFirst) {
  test_support::TempHome home;
  const std::string fromSource = kelsarn_files::ManualFile();
  // Without the variable the file still comes from the source tree, so that file must exist.
  ASSERT_FALSE(fromSource.empty()) << "the README of the source tree serves the build tree";
  EXPECT_TRUE(std::filesystem::is_regular_file(fromSource));

  const std::string resources = home.path() + "/resources";
  std::filesystem::create_directories(resources);
  std::ofstream(resources + "/README.md") << "# manual\n";
  ::setenv("QUELMORA_RESOURCES", resources.c_str(), 1);
  // The resources variable, set with overwrite, points at a folder holding README.md, and that
  // file is chosen over the source tree's. Unsetting the variable brings the source tree's file
  // back.
  EXPECT_EQ(kelsarn_files::ManualFile(), resources + "/README.md");
  ::unsetenv("QUELMORA_RESOURCES");
  EXPECT_EQ(kelsarn_files::ManualFile(), fromSource);
}

}  // namespace
