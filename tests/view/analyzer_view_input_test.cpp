// Mouse and text input of the analyser view, as event scripts through the graphics layer's event
// core on a headless window: the same routing (capture, double clicks, wheel, text entry) the
// real window uses, without a display.

#include <glib.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/audiodev/fake_device_system.h"
#include "platform/igraphics/editor_delegate.h"
#include "platform/igraphics/igraphics_headless.h"
#include "plugin/editor_layout.h"
#include "plugin/spectrum_analyzer.h"
#include "support/app_files.h"
#include "support/manual_file.h"
#include "tests/common/comma_locale.h"
#include "tests/common/temp_home.h"
#include "tests/plugin/device_control_fixture.h"
#include "tests/ui/module_kinds.h"
#include "ui/app_paths.h"
#include "ui/module_drop.h"
#include "ui/setting_widgets.h"
#include "ui/window_layout.h"
#include "view/analyzer_view.h"

namespace {

using iplug::igraphics::IControl;
using iplug::igraphics::IGraphics;
using iplug::igraphics::IGraphicsHeadless;
using iplug::igraphics::IMouseMod;
using iplug::igraphics::IRECT;
using spectrum_ui::Rect;

// Drives the analyser view through a headless window with scripted mouse-downs, ups, moves, wheel
// notches, typed text and focus changes, then checks the plugin's parameters, the view's model,
// its saved layout and colour file, and the URL and message-box requests the headless window
// records. Each test builds a Window, which installs a fake device system, the view factory and
// the headless backend before it makes the plugin and opens its window, and removes all three
// again after the plugin is gone. Window::Click advances a private clock by 2000 before each press
// so that no two clicks merge into a double click. Tests that need a double press pass their own
// timestamps 150 apart instead.
constexpr IMouseMod kLeft{true, false, false, false, false};
// Differs from kLeft only in which of the first two flags is set; the right-button test needs a
// press that is not taken as a click.
constexpr IMouseMod kRight{false, true, false, false, false};

// Holds one plugin with its open headless window for the length of a test. Members are built in
// declaration order, so home and devices exist before the plugin is made and are destroyed only
// after the destructor body has released it.
struct Window {
  explicit Window(const char* layout = nullptr) {
    // Registered before the plugin is constructed and cleared only in the destructor, after the
    // plugin is gone.
    audiodev::UseDeviceSystem(&devices);
    SetAnalyzerViewFactory(&spectrum_ui::MakeAnalyzerView);
    iplug::igraphics::SetGraphicsBackend(iplug::igraphics::GraphicsBackend::Headless);
    plug = std::make_unique<SpectrumAnalyzer>(iplug::InstanceInfo{});
    // An optional layout string is parsed and written into the plugin before the window opens, so
    // the first model already shows it; a failed parse is reported through EXPECT, but the tree is
    // still written.
    if (layout) {
      spectrum_ui::ModuleLayout tree;
      EXPECT_TRUE(spectrum_ui::ModuleLayout::Parse(layout, tree));
      plug->WriteLayout(tree);
    }
    iplug::igraphics::OpenWindow(*plug, nullptr);
    // The view is looked up as control 1, and its model is filled at once so Layout() and
    // CurrentModel() match the plugin from the start.
    view = dynamic_cast<AnalyzerView*>(ui().GetControl(1));
    view->FillModel();
  }
  // Teardown runs in the reverse order of construction: close the window, destroy the plugin, wait
  // for its poller to finish, then restore the Gtk backend, the factory and the device system.
  ~Window() {
    iplug::igraphics::CloseWindow(*plug);
    // The poller handle is copied out first because the plugin that holds it is destroyed on the
    // next line.
    const auto poller = plug->poller;
    plug.reset();
    plugin_test::AwaitFinished(poller);
    iplug::igraphics::SetGraphicsBackend(iplug::igraphics::GraphicsBackend::Gtk);
    SetAnalyzerViewFactory(nullptr);
    audiodev::UseDeviceSystem(nullptr);
  }
  // The static cast holds because the constructor selected the headless backend before the window
  // was opened.
  IGraphicsHeadless& ui() { return *static_cast<IGraphicsHeadless*>(plug->GetUI()); }
  // Refills the model first, so parameter changes made since the last frame show in the returned
  // rectangles; each call computes a fresh layout.
  spectrum_ui::Layout Layout() {
    view->FillModel();
    return spectrum_ui::ComputeLayout(view->ModelForTests());
  }
  // A click well apart in time from the one before, so it is never half of a double click.
  void Click(float x, float y, IMouseMod mod = kLeft) {
    // The gap between presses is far wider than the 150 that the double-press tests use, so each
    // call is a single click.
    time += 2000;
    ui().OnMouseDown(x, y, mod, time);
    ui().OnMouseUp(x, y, mod);
  }
  // Presses the centre of r; for example, a rect at x 10 with width 20 is pressed at x 20.
  void Click(const Rect& r, IMouseMod mod = kLeft) { Click(r.x + r.w / 2, r.y + r.h / 2, mod); }
  double Param(int i) const { return plug->GetParam(i)->Value(); }
  // Opens module `kind`'s own settings page through its gear.
  void OpenPage(int kind) {
    Click(Layout().gearButton[MK(kind)]);
    // A failed ASSERT here leaves only this helper; the failure is still recorded against the
    // test.
    ASSERT_TRUE(view->CurrentModel().settingsOpen);
    ASSERT_EQ(view->CurrentModel().settingsModule, MK(kind));
  }
  // Returns the index of the settings widget row that controls param, in the order that
  // Layout().widgetRows uses, or -1 when no row does.
  int RowOf(int param) const {
    const auto& rows = spectrum_ui::SettingWidgets();
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].param == param) return static_cast<int>(i);
    }
    return -1;
  }

  test_support::TempHome home;
  audiodev::FakeDeviceSystem devices;
  std::unique_ptr<SpectrumAnalyzer> plug;
  AnalyzerView* view = nullptr;
  // Clock used by Click; tests that send raw mouse-downs add to it themselves, so their presses
  // stay well apart from any click.
  std::int64_t time = 0;
};

// Records what the event core delivers.
struct Recorder : IControl {
  explicit Recorder(const IRECT& r) : IControl(r) {}
  void OnMouseDown(float, float, const IMouseMod&) override { events.push_back("down"); }
  void OnMouseUp(float, float, const IMouseMod&) override { events.push_back("up"); }
  void OnMouseDblClick(float, float, const IMouseMod&) override { events.push_back("double"); }
  void Draw(IGraphics&) override {}
  // One name per callback, in the order the event core called them.
  std::vector<std::string> events;
};

// Two presses on the same spot, 1000 and 1150 apart in time: the second press comes as
// OnMouseDblClick instead of OnMouseDown, and both releases still arrive.
TEST(ViewInput, TheEventCoreDeliversADoublePressInPlaceOfTheSecondDown) {
  Window w;
  auto* rec = new Recorder(IRECT(0, 0, 50, 50));
  w.ui().AttachControl(rec);
  w.ui().OnMouseDown(10, 10, kLeft, 1000);
  w.ui().OnMouseUp(10, 10, kLeft);
  w.ui().OnMouseDown(10, 10, kLeft, 1150);
  w.ui().OnMouseUp(10, 10, kLeft);
  EXPECT_EQ(rec->events, (std::vector<std::string>{"down", "up", "double", "up"}));
}

TEST(ViewInput, ClicksCycleTheirParameters) {
  // AVG: from 3 to off and back to 3; from off on a fresh view to the remembered 2.
  // TIME of the loudness module: 0, 1, 2, 3, 0.
  Window w("T:H(0@0.6,1@0.4)");
  const Rect avg = w.Layout().avgButton;
  // Set directly on the parameter; the avg rect was taken before, and the click reads the new
  // value.
  w.plug->GetParam(kSpectrumAverage)->Set(3);
  w.Click(avg);
  EXPECT_EQ(w.Param(kSpectrumAverage), 0);
  // Switching AVG back on restores the 3 it held before it was turned off, not a default.
  w.Click(avg);
  EXPECT_EQ(w.Param(kSpectrumAverage), 3);

  w.plug->GetParam(kLoudnessHistory)->Set(0);
  const Rect time = w.Layout().loudnessTime;
  ASSERT_GT(time.w, 0);
  // Four clicks from 0 walk through 1, 2 and 3 and then wrap to 0.
  for (const int expected : {1, 2, 3, 0}) {
    w.Click(time);
    EXPECT_EQ(w.Param(kLoudnessHistory), expected);
  }

  Window fresh("T:H(0@1)");
  fresh.plug->GetParam(kSpectrumAverage)->Set(0);
  fresh.Click(fresh.Layout().avgButton);
  EXPECT_EQ(fresh.Param(kSpectrumAverage), 2);
}

// A right press on the add tab leaves the menu closed, while a left click on the same spot opens
// it.
TEST(ViewInput, TheRightButtonDoesNotActAsAClick) {
  Window w;
  w.Click(w.Layout().addTab, kRight);
  EXPECT_FALSE(w.view->CurrentModel().addMenuOpen);
  w.Click(w.Layout().addTab);
  EXPECT_TRUE(w.view->CurrentModel().addMenuOpen);
}

// The track starts 64 points into the row and is the row width less 74, but never narrower than
// 20. For example, a 274-point row has a 200-point track: a press at 64 reads 0, a move 50 points
// further reads 25, and a move 200 points further reads 100.
TEST(ViewInput, TheSliderMapsItsTrackFrom64PointsInToTheValueRange) {
  Window w("T:H(0@1)");
  w.OpenPage(0);
  const int row = w.RowOf(kSpectrumFill);
  const Rect r = w.Layout().widgetRows[static_cast<std::size_t>(row)];
  const float track = std::max(20.f, r.w - 74);
  const float y = r.y + r.h / 2;
  w.time += 2000;
  // The press at the track's left edge already sets the value, here 0.
  w.ui().OnMouseDown(r.x + 64, y, kLeft, w.time);
  EXPECT_EQ(w.Param(kSpectrumFill), 0);
  w.ui().OnMouseMove(r.x + 64 + track / 4, y, kLeft);
  EXPECT_EQ(w.Param(kSpectrumFill), 25);
  w.ui().OnMouseMove(r.x + 64 + track, y, kLeft);
  EXPECT_EQ(w.Param(kSpectrumFill), 100);
  w.ui().OnMouseMove(r.x + 900, y, kLeft);
  EXPECT_EQ(w.Param(kSpectrumFill), 100) << "limited to the track";
  w.ui().OnMouseUp(r.x + 900, y, kLeft);
  // Releasing ends the drag, so later moves no longer change the value.
  EXPECT_EQ(w.view->DragKind(), spectrum_ui::HitKind::None);
}

// Six notches up from the start must reach the last listed value and six notches down the first,
// so the choice must have at most seven values for either end to be reached; further notches do
// not go past the end.
TEST(ViewInput, TheWheelStepsAChoiceAndStopsAtItsEnds) {
  Window w("T:H(0@1)");
  w.OpenPage(0);
  const int row = w.RowOf(kSpeed);
  const Rect r = w.Layout().widgetRows[static_cast<std::size_t>(row)];
  const auto& def = spectrum_ui::SettingWidgets()[static_cast<std::size_t>(row)];
  // No modifier flags and a delta of one notch per call, with the pointer 5 points into the row.
  for (int i = 0; i < 6; ++i) w.ui().OnMouseWheel(r.x + 5, r.y + r.h / 2, {}, 1);
  EXPECT_EQ(w.Param(kSpeed), def.values.back());
  for (int i = 0; i < 6; ++i) w.ui().OnMouseWheel(r.x + 5, r.y + r.h / 2, {}, -1);
  EXPECT_EQ(w.Param(kSpeed), def.values.front());

  // A switch row under the wheel keeps its value whichever way the wheel turns.
  const Rect toggle = w.Layout().widgetRows[static_cast<std::size_t>(w.RowOf(kPeakHold))];
  const double before = w.Param(kPeakHold);
  w.ui().OnMouseWheel(toggle.x + toggle.w / 2, toggle.y + toggle.h / 2, {}, 1);
  EXPECT_EQ(w.Param(kPeakHold), before) << "the wheel leaves a switch alone";
}

// Two presses 150 apart on the right arrow, half a row height in from the row's right edge. The
// second press arrives as a double press and still counts as a step, so the range moves by two
// steps of 6, 12 in all.
TEST(ViewInput, ADoubleClickOnAStepperArrowStepsTwice) {
  Window w("T:H(0@1)");
  w.OpenPage(0);
  const Rect r = w.Layout().widgetRows[static_cast<std::size_t>(w.RowOf(kDisplayRange))];
  const double before = w.Param(kDisplayRange);
  const float x = r.x + r.w - r.h / 2;
  const float y = r.y + r.h / 2;
  w.ui().OnMouseDown(x, y, kLeft, 50000);
  w.ui().OnMouseUp(x, y, kLeft);
  w.ui().OnMouseDown(x, y, kLeft, 50150);
  w.ui().OnMouseUp(x, y, kLeft);
  EXPECT_EQ(w.Param(kDisplayRange), before + 12);
}

// Returns the whole file, or an empty string when it cannot be read, so a missing file compares
// equal to an empty one.
std::string FileText(const std::string& path) {
  return kelsarn_files::ReadWholeFile(path).value_or("");
}

// Runs once ending the drag with a release and once with a broken grab. Either way the colours are
// held unsaved during the drag, written once at its end, and the drag state is cleared.
TEST(ViewInput, APickerDragWritesTheColoursOnceOnReleaseOrWhenTheGrabBreaks) {
  for (const bool broken : {false, true}) {
    Window w("T:H(0@1)");
    w.OpenPage(0);
    // Switches the open settings page to its colour picker directly in the model, so the picker
    // square gets a rect.
    w.view->ModelForTests().colourPage = true;
    const Rect sq = w.Layout().pickerSquare;
    ASSERT_GT(sq.w, 0);
    const std::string file = spectrum_ui::DefaultColourFile();
    const std::string before = FileText(file);
    w.time += 2000;
    w.ui().OnMouseDown(sq.x + 5, sq.y + 5, kLeft, w.time);
    w.ui().OnMouseMove(sq.x + sq.w / 2, sq.y + sq.h / 2, kLeft);
    w.ui().OnMouseMove(sq.x + sq.w - 2, sq.y + 3, kLeft);
    EXPECT_TRUE(w.view->ColoursUnsaved());
    EXPECT_EQ(FileText(file), before) << "nothing is written while the drag runs";
    if (broken) {
      w.ui().OnMouseGrabBroken();
    } else {
      w.ui().OnMouseUp(sq.x + sq.w - 2, sq.y + 3, kLeft);
    }
    EXPECT_FALSE(w.view->ColoursUnsaved());
    EXPECT_EQ(w.view->DragKind(), spectrum_ui::HitKind::None);
    const std::string after = FileText(file);
    EXPECT_NE(after, before) << (broken ? "grab broken" : "released");
    // The written file parses back to exactly the colours the view now shares.
    EXPECT_EQ(spectrum_ui::ParseColours(after), spectrum_ui::SharedColours());
  }
}

// The settings page's MANUAL button and the about card's first link open the README shipped with
// the program; where the desktop has nothing to open it with, a box says where the file is.
TEST(ViewInput, TheManualOpensOrABoxSaysWhereItIs) {
  const std::string manual = kelsarn_files::ManualFile();
  ASSERT_FALSE(manual.empty());
  // The expected request is the file URI that GLib builds from the manual's path; the string is
  // copied before it is freed.
  gchar* uri = g_filename_to_uri(manual.c_str(), nullptr, nullptr);
  const std::string manualUri = uri;
  g_free(uri);
  struct Case {
    const char* name;
    bool aboutCard;
    bool opens;
  };
  for (const Case& c :
       {Case{"MANUAL, opened", false, true}, Case{"MANUAL, no handler", false, false},
        Case{"about link, opened", true, true}, Case{"about link, no handler", true, false}}) {
    Window w;
    // urlsOpen decides whether the headless window reports the URL as opened; when it does not,
    // the view must show a box with the path instead.
    w.ui().urlsOpen = c.opens;
    w.view->ModelForTests().settingsOpen = true;
    // Settings open with no module selected gives the general page, which holds the MANUAL button
    // and, with aboutOpen, the about card.
    w.view->ModelForTests().settingsModule = std::nullopt;
    w.view->ModelForTests().aboutOpen = c.aboutCard;
    const spectrum_ui::Layout layout = w.Layout();
    const Rect link = c.aboutCard ? layout.aboutSiteLink : layout.manualButton;
    ASSERT_GT(link.w, 0) << c.name;
    w.Click(link);
    // Both outcomes request the same URL exactly once before any box is shown.
    EXPECT_EQ(w.ui().urlRequests, std::vector<std::string>{manualUri}) << c.name;
    if (c.opens) {
      EXPECT_TRUE(w.ui().messageBoxRequests.empty()) << c.name;
    } else {
      ASSERT_EQ(w.ui().messageBoxRequests.size(), 1u) << c.name;
      EXPECT_EQ(w.ui().messageBoxRequests[0].text,
                "Nothing on this computer could open the manual. It is here:\n" + manual)
          << c.name;
      EXPECT_EQ(w.ui().messageBoxRequests[0].title, "KN Quelmora Free") << c.name;
    }
    // In every case the about card is closed after the click.
    EXPECT_FALSE(w.view->CurrentModel().aboutOpen) << c.name;
  }
}

// Presses the only divider and drags it 2000 points to each side. Each neighbour must stay within
// half a point of its module's minimum width, and after release the layout stored in the plugin
// must equal the model's.
TEST(ViewInput, ADividerDragKeepsTheModulesMinimumSizes) {
  Window w("T:H(0@0.5,4@0.5)");
  spectrum_ui::Layout L = w.Layout();
  ASSERT_EQ(L.dividers.size(), 1u);
  const Rect s = L.dividers[0].strip;
  const float x = s.x + s.w / 2;
  const float y = s.y + s.h / 2;
  w.time += 2000;
  w.ui().OnMouseDown(x, y, kLeft, w.time);
  ASSERT_EQ(w.view->DragKind(), spectrum_ui::HitKind::Divider);
  for (const float to : {x + 2000, x - 2000}) {
    w.ui().OnMouseMove(to, y, kLeft);
    L = w.Layout();
    // Half a point of slack allows for rounding in the computed widths.
    EXPECT_GE(L.moduleRect[spectrum_ui::ModuleKind::Spectrum].w + 0.5f,
              spectrum_ui::ModuleInfoOf(spectrum_ui::ModuleKind::Spectrum).minWidth)
        << to;
    EXPECT_GE(L.moduleRect[spectrum_ui::ModuleKind::Goniometer].w + 0.5f,
              spectrum_ui::ModuleInfoOf(spectrum_ui::ModuleKind::Goniometer).minWidth)
        << to;
  }
  w.ui().OnMouseUp(x - 2000, y, kLeft);
  EXPECT_EQ(w.plug->ReadLayout().root, w.view->CurrentModel().layout.root)
      << "written while dragged";
}

// Presses the drag handle of the last module in the layout. A 3-point move does not start a move,
// which needs 8 points, and a jump to 600, 300 does. There the drop goes right of the spectrum,
// and after release the module sits to the spectrum's right with less than 20 points between them.
TEST(ViewInput, AModuleDroppedAt600By300LandsRightOfTheSpectrum) {
  Window w;
  const spectrum_ui::Layout L = w.Layout();
  const spectrum_ui::ModuleKind moving = L.modules.back().module;
  ASSERT_NE(moving, spectrum_ui::ModuleKind::Spectrum);
  const Rect h = L.dragHandle[moving];
  w.time += 2000;
  w.ui().OnMouseDown(h.x + h.w / 2, h.y + h.h / 2, kLeft, w.time);
  w.ui().OnMouseMove(h.x + h.w / 2 + 3, h.y + h.h / 2, kLeft);
  EXPECT_EQ(w.view->CurrentModel().movingModule, std::nullopt) << "not yet 8 points";
  w.ui().OnMouseMove(600, 300, kLeft);
  ASSERT_EQ(w.view->CurrentModel().movingModule, moving);
  // DropAt is asked on its own, with the same model and a fresh layout, to confirm the hint at the
  // release point.
  const spectrum_ui::Drop drop = spectrum_ui::DropAt(w.view->ModelForTests(), w.Layout(), 600, 300);
  EXPECT_EQ(drop.hint, "RIGHT OF SPECTRUM");
  w.ui().OnMouseUp(600, 300, kLeft);
  EXPECT_EQ(w.view->CurrentModel().movingModule, std::nullopt);
  const spectrum_ui::Layout after = w.Layout();
  const Rect a = after.moduleRect[spectrum_ui::ModuleKind::Spectrum];
  const Rect b = after.moduleRect[moving];
  EXPECT_GT(b.x, a.x + a.w - 1) << "to the right";
  EXPECT_LT(b.x - (a.x + a.w), 20);
  // The drop is also written into the plugin's stored layout.
  EXPECT_EQ(w.plug->ReadLayout().root, w.view->CurrentModel().layout.root);
}

// Runs under a decimal-comma locale, so both 1,5 and -2.5 must be read. Text that is not one whole
// finite number leaves the previous value, here -2.5: letters, hex, inf, nan, trailing junk, an
// overflowing exponent or nothing at all. A value out of range is clamped, so 99 becomes the
// maximum of 6.
TEST(ViewInput, TypedValuesAreReadInEveryLocaleAndJunkChangesNothing) {
  const test_support::CommaDecimalLocale comma;
  ASSERT_TRUE(comma.active()) << "de_DE.UTF-8 must be installed";
  Window w("T:H(0@1)");
  w.OpenPage(0);
  const Rect r = w.Layout().widgetRows[static_cast<std::size_t>(w.RowOf(kSpectrumTilt))];
  const struct {
    const char* typed;
    double expected;
  } cases[] = {{"1,5", 1.5},  {" -2.5 ", -2.5}, {"abc", -2.5},   {"0x1", -2.5},
               {"inf", -2.5}, {"nan", -2.5},    {"2junk", -2.5}, {"1e999", -2.5},
               {"", -2.5},    {"+3", 3},        {"99", 6}};
  for (const auto& c : cases) {
    w.Click(r);
    ASSERT_TRUE(w.ui().IsTextEntryOpen()) << c.typed;
    // Each click must open an entry in the same font, with room for 32 characters, placed just
    // right of the row's left square.
    const auto& request = *w.ui().GetTextEntry();
    EXPECT_EQ(request.text.font, "Rajdhani");
    EXPECT_EQ(request.maxLength, 32);
    // The entry starts 2 points right of a square one row height wide at the row's left edge.
    EXPECT_FLOAT_EQ(request.bounds.L, r.x + r.h + 2);
    w.ui().TypeText(c.typed);
    w.ui().PressEnter();
    EXPECT_EQ(w.Param(kSpectrumTilt), c.expected) << '"' << c.typed << '"';
    // -1 means no entry is being edited once Enter has committed it.
    EXPECT_EQ(w.view->EditedParam(), -1);
  }
  w.Click(r);
  w.ui().TypeText("1");
  w.ui().PressEscape();
  EXPECT_EQ(w.Param(kSpectrumTilt), 6) << "Escape cancels";
}

// A click on another field while an entry is open first commits the typed text into the first
// field's parameter and then opens an entry for the new field; losing focus commits the same way
// Enter does.
TEST(ViewInput, AnOpenEntryIsCommittedIntoItsOwnParameterBeforeTheNextPress) {
  Window w("T:H(0@1)");
  w.OpenPage(0);
  const Rect tilt = w.Layout().widgetRows[static_cast<std::size_t>(w.RowOf(kSpectrumTilt))];
  const Rect tuning = w.Layout().widgetRows[static_cast<std::size_t>(w.RowOf(kTuningA4))];
  w.Click(tilt);
  w.ui().TypeText("2");
  w.Click(tuning);
  EXPECT_EQ(w.Param(kSpectrumTilt), 2) << "the first entry went to its own parameter";
  ASSERT_TRUE(w.ui().IsTextEntryOpen());
  EXPECT_EQ(w.view->EditedParam(), kTuningA4);
  w.ui().TypeText("442");
  w.ui().FocusOut();
  EXPECT_EQ(w.Param(kTuningA4), 442);
  EXPECT_EQ(w.Param(kSpectrumTilt), 2);
}

// A menu row toggles its module. Choosing it adds the module when the layout lacks it and removes
// it when the layout has it, and either choice closes the menu.
TEST(ViewInput, TheAddMenuAddsAndRemovesModules) {
  Window w;
  w.Click(w.Layout().addTab);
  ASSERT_TRUE(w.view->CurrentModel().addMenuOpen);
  w.Click(w.Layout().addMenuRows[MK(5)]);
  EXPECT_NE(spectrum_ui::ModuleLayout::Find(w.plug->ReadLayout().root, MK(5)), nullptr);
  EXPECT_FALSE(w.view->CurrentModel().addMenuOpen);
  w.Click(w.Layout().addTab);
  w.Click(w.Layout().addMenuRows[MK(5)]);
  EXPECT_EQ(spectrum_ui::ModuleLayout::Find(w.plug->ReadLayout().root, MK(5)), nullptr);
}

TEST(ViewInput, DrawIsNeverReentered) {
  // A source that, while the frame copies it, asks for another frame (as a nested main loop
  // of a box would): the inner call draws nothing.
  Window w;
  int copies = 0;
  // The source calls Draw from inside Draw; copies counts how many times a frame asked the source
  // for data.
  w.view->snapshotSource = [&](spectrum::Snapshot&) {
    ++copies;
    w.view->Draw(w.ui());
  };
  w.view->Draw(w.ui());
  EXPECT_EQ(copies, 1);
  w.view->Draw(w.ui());
  EXPECT_EQ(copies, 2) << "the next frame draws again";
}

}  // namespace
