// The module COLOURS page through the view: a click on a quick colour edits the shared scheme and
// writes the colour file once.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/ui/module_kinds.h"
#include "tests/view/view_rig.h"
#include "ui/app_paths.h"
#include "ui/colour_scheme.h"
#include "ui/window_layout.h"

namespace {

using view_test::kFrame;
using view_test::ViewRig;

// The colour file's inode, 0 when there is none: every atomic write makes a new one.
ino_t FileIdentity(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

TEST(ColoursPage, AQuickColourChangesTheSchemeAndTheColourFileOnce) {
  ViewRig rig({0, 1});
  rig.Step(kFrame);
  spectrum_ui::Model& model = rig.view->ModelForTests();
  model.settingsOpen = true;
  model.settingsModule = spectrum_ui::ModuleKind::Spectrum;
  model.colourPage = true;
  model.colourGroup = 0;
  rig.Step(kFrame);
  const spectrum_ui::Layout layout = spectrum_ui::ComputeLayout(model);
  ASSERT_GT(layout.swatchSize, 0);
  // Quick colour 6 of the second row (slot 1, R / Side).
  const float x =
      layout.swatchX + 6 * (layout.swatchSize + layout.swatchGap) + layout.swatchSize / 2;
  const float y = layout.rowY[2];
  const std::string file = spectrum_ui::DefaultColourFile();
  ASSERT_FALSE(file.empty());
  const ino_t before = FileIdentity(file);
  const spectrum_ui::ColourScheme old = spectrum_ui::SharedColours();
  ASSERT_NE(old.module[0][1], spectrum_ui::QuickColours[6]);

  rig.view->OnMouseDown(x, y, iplug::igraphics::IMouseMod{true});
  rig.view->OnMouseUp(x, y, iplug::igraphics::IMouseMod{true});
  const ino_t written = FileIdentity(file);
  EXPECT_NE(written, 0u);
  EXPECT_NE(written, before);
  EXPECT_EQ(spectrum_ui::SharedColours().module[0][1], spectrum_ui::QuickColours[6]);
  spectrum_ui::ColourScheme changed = old;
  changed.module[0][1] = spectrum_ui::QuickColours[6];
  EXPECT_EQ(spectrum_ui::SharedColours(), changed) << "only that slot changed";
  EXPECT_EQ(spectrum_ui::LoadColours(file), changed);
  EXPECT_EQ(model.colours, changed);

  rig.StepFrames(30, kFrame);
  EXPECT_EQ(FileIdentity(file), written) << "frames do not write the file again";
  spectrum_ui::SharedColours() = old;
}

}  // namespace
