// The window drawn by damage (only what changed, clipped, the static layer copied in) against the
// same window drawn plainly (every frame whole, nothing kept, through Cairo alone where the case
// allows), fed the same measurements on the same clock; which changes redraw what; and which
// retake the static layer.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/igraphics/igraphics_headless.h"
#include "platform/iplug/ieditor_delegate.h"
#include "platform/nanovg/nanovg_cairo.h"
#include "platform/nanovg/nanovg_layer.h"
#include "render/frame.h"
#include "tests/platform/nanovg/pixel_difference.h"
#include "tests/ui/module_kinds.h"
#include "tests/view/view_rig.h"
#include "ui/colour_scheme.h"
#include "ui/fonts.h"
#include "ui/parameters.h"
#include "view/analyzer_view.h"

namespace {

using iplug::igraphics::IGraphicsHeadless;
using iplug::igraphics::IMouseMod;
using iplug::igraphics::PixelBox;
using spectrum_ui::LoadFonts;
using view_test::kFrame;
using view_test::ViewRig;

// What the window drawn by damage is held against: the plain drawing through Cairo alone, within
// the renderer's tolerances; or, where dense traces of noise lie beyond those (the renderer's own
// tests compare its traces with Cairo's), whole frames through the same renderer, level by level.
enum class Reference { Cairo, Renderer };

// Within the renderer's own tolerances against Cairo alone: a few levels along edges, up to about
// an eighth of the paint where dense traces settle pixels without sampling, and nowhere else; a
// module left stale by the damage would differ far more.
void ExpectPlain(const nanovg_test::Difference& d, const std::string& what) {
  EXPECT_LE(d.largestFlat, 4) << what << " at (" << d.flatX << ", " << d.flatY << ")";
  EXPECT_LE(d.largest, 80) << what << " at (" << d.x << ", " << d.y << ")";
  EXPECT_LE(d.mean, 0.25) << what;
  EXPECT_LE(d.apart, 0.02 * d.changed) << what;
}

// One plug-in fed pink noise through its real analysis, seen by two windows: one draws by
// damage, the other plainly.
struct Twins {
  explicit Twins(std::initializer_list<int> kinds, int w = 1100, int h = 640,
                 Reference ref = Reference::Cairo)
      : rig(kinds), delegate(0), reference(ref) {
    rig.plug->SetSampleRate(48000);
    rig.plug->SetBlockSize(64);
    rig.plug->OnReset();
    for (int i = 0; i < 2; ++i) {
      auto g = std::make_unique<IGraphicsHeadless>(delegate, w, h);
      fonts = LoadFonts(*g) && fonts;
      if (i == 1) {
        g->SetPlainDrawing(true);
        if (ref == Reference::Renderer) nvgCairoSetPlain(g->GetDrawContext(), 0);
      }
      g->EnableMouseOver(true);
      auto* view = new AnalyzerView(
          iplug::igraphics::IRECT(0, 0, static_cast<float>(w), static_cast<float>(h)), *rig.plug);
      view->clock = [this] { return rig.now; };
      g->AttachControl(view);
      g->OpenWindow(nullptr);
      views[i] = view;
      windows[i] = std::move(g);
    }
  }
  ~Twins() {
    windows[0].reset();
    windows[1].reset();
  }

  IGraphicsHeadless& fast() { return *windows[0]; }
  IGraphicsHeadless& plain() { return *windows[1]; }

  // The static layer's pictures the fast window has taken and copied in so far.
  struct Layer {
    unsigned long long taken = 0, copied = 0;
  };
  Layer layer() {
    Layer l;
    nvgStaticPictureCounts(fast().GetDrawContext(), &l.taken, &l.copied);
    return l;
  }

  // `seconds` of noise into the analysis (none: the measurements stay), then one frame in both.
  void Step(double seconds) {
    Feed(seconds);
    rig.now += std::chrono::duration_cast<AnalyzerView::Clock::duration>(
        std::chrono::duration<double>(kFrame));
    fast().Draw();
    plain().Draw();
  }
  // `seconds` of noise into the analysis, for the next frame to read.
  void Feed(double seconds) {
    const int blocks = static_cast<int>(seconds * 48000 / 64);
    std::vector<double> l(64), r(64), outL(64), outR(64);
    double* in[2] = {l.data(), r.data()};
    double* out[2] = {outL.data(), outR.data()};
    for (int b = 0; b < blocks; ++b) {
      for (int i = 0; i < 64; ++i) {
        l[static_cast<std::size_t>(i)] = 0.2 * noise(random);
        r[static_cast<std::size_t>(i)] = 0.5 * l[static_cast<std::size_t>(i)] + 0.1 * noise(random);
      }
      rig.plug->ProcessBlock(in, out, 64);
      fed += 64;
    }
    if (blocks > 0) rig.plug->worker->waitUntilAnalysed(fed, 10.0);
  }
  void Pointer(float x, float y) {
    for (auto& w : windows) w->OnMouseMove(x, y, IMouseMod{});
  }
  void PointerOut() {
    for (auto& w : windows) w->OnMouseLeave();
  }

  // The window drawn by damage against the plain drawing.
  void ExpectLikeReference(const std::string& what) {
    const std::vector<std::uint32_t> a = nanovg_test::SurfaceWords(fast().GetBackBuffer()),
                                     b = nanovg_test::SurfaceWords(plain().GetBackBuffer());
    if (reference == Reference::Cairo) {
      ExpectPlain(nanovg_test::Compare(a, b, fast().WindowPixelWidth(), fast().WindowPixelHeight()),
                  what);
      return;
    }
    ASSERT_EQ(a.size(), b.size()) << what;
    for (std::size_t i = 0; i < a.size(); ++i) {
      for (int c = 0; c < 4; ++c) {
        if (std::abs(nanovg_test::Channel(a[i], c) - nanovg_test::Channel(b[i], c)) > 1) {
          ADD_FAILURE() << what << " at " << i % static_cast<std::size_t>(fast().WindowPixelWidth())
                        << "," << i / static_cast<std::size_t>(fast().WindowPixelWidth());
          return;
        }
      }
    }
  }

  ViewRig rig;
  iplug::IEditorDelegate delegate;
  std::unique_ptr<IGraphicsHeadless> windows[2];
  AnalyzerView* views[2] = {};
  bool fonts = true;
  std::mt19937 random{7};
  std::normal_distribution<double> noise{0.0, 1.0};
  std::uint64_t fed = 0;
  Reference reference;
};

bool Partial(const IGraphicsHeadless& g) {
  const std::vector<PixelBox>& d = g.LastDamage();
  return !d.empty() &&
         !(d.size() == 1 && d[0].w == g.WindowPixelWidth() && d[0].h == g.WindowPixelHeight());
}

struct Look {
  int look;
  int style;  // the VU, stereo spectrum and goniometer styles and the spectrogram's direction
};

// Every module, in every look and style, at both sizes: measurements arriving, then settling
// with none new (only some modules still move), then the pointer over a plot.
TEST(FrameDamage, EveryModuleDrawnByDamageEqualsThePlainDrawing) {
  const Look looks[] = {{0, 0}, {1, 1}, {3, 0}, {4, 1}, {5, 0}, {6, 1}};
  const int sizes[2][2] = {{1100, 640}, {2600, 1600}};
  for (const auto& size : sizes) {
    Twins t({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, size[0], size[1], Reference::Renderer);
    ASSERT_TRUE(t.fonts);
    int partial = 0;
    for (const Look& look : looks) {
      for (int kind = 0; kind < spectrum_ui::kModuleKinds; ++kind)
        t.views[0]->ApplyLook(MK(kind), look.look);
      t.rig.SetParam(kVuStyle, look.style);
      t.rig.SetParam(kStereoSpectrumStyle, look.style);
      t.rig.SetParam(kGoniometerStyle, look.style);
      t.rig.SetParam(kSpectrogramDirection, look.style);
      const std::string what = std::to_string(size[0]) + "x" + std::to_string(size[1]) + " look " +
                               std::to_string(look.look) + " style " + std::to_string(look.style);
      Twins::Layer layer;
      for (int i = 0; i < 4; ++i) {
        t.Step(0.05);
        t.ExpectLikeReference(what + " with sound, frame " + std::to_string(i));
        if (i == 0) layer = t.layer();
      }
      // Once taken for the look, the static layer is copied in.
      EXPECT_EQ(t.layer().taken, layer.taken) << what;
      EXPECT_GT(t.layer().copied, layer.copied) << what;
      for (int i = 0; i < 4; ++i) {
        t.Step(0);
        partial += Partial(t.fast());
        t.ExpectLikeReference(what + " settling, frame " + std::to_string(i));
      }
      const spectrum_ui::Layout layout = spectrum_ui::ComputeLayout(t.views[0]->CurrentModel());
      const spectrum_ui::Rect& plot = layout.spectrumPlot;
      t.Pointer(plot.x + plot.w * 0.4f, plot.y + plot.h * 0.5f);
      t.Step(0);
      partial += Partial(t.fast());
      t.ExpectLikeReference(what + " pointer over the spectrum");
      t.PointerOut();
      t.Step(0);
      t.ExpectLikeReference(what + " pointer gone");
    }
    // The comparison saw frames that redrew only a part of the window.
    EXPECT_GT(partial, 0);
  }
}

bool Whole(const IGraphicsHeadless& g) {
  const std::vector<PixelBox>& d = g.LastDamage();
  return d.size() == 1 && d[0].w == g.WindowPixelWidth() && d[0].h == g.WindowPixelHeight();
}

// Whether the frame's damage covers the module's rectangle.
bool Redrawn(const IGraphicsHeadless& g, const AnalyzerView& view, int kind) {
  const spectrum_ui::Rect& r = view.FrameLayout().moduleRect[MK(kind)];
  const float s = g.GetDrawScale();
  for (const PixelBox& b : g.LastDamage()) {
    if (b.x <= r.x * s && b.y <= r.y * s && b.x + b.w >= r.right() * s &&
        b.y + b.h >= r.bottom() * s)
      return true;
  }
  return false;
}

// Whether any of the frame's damage reaches into the module's rectangle.
bool Touched(const IGraphicsHeadless& g, const AnalyzerView& view, int kind) {
  const spectrum_ui::Rect& r = view.FrameLayout().moduleRect[MK(kind)];
  const float s = g.GetDrawScale();
  for (const PixelBox& b : g.LastDamage()) {
    if (b.x < r.right() * s && r.x * s < b.x + b.w && b.y < r.bottom() * s && r.y * s < b.y + b.h)
      return true;
  }
  return false;
}

enum class Redraw { Nothing, Spectrum, Modules, Window };

struct Change {
  const char* name;
  std::function<void(Twins&)> apply;
  Redraw redraw;
};

// The damage of the frame just drawn after the change: what it must and must not cover.
void ExpectRedrawn(Twins& t, const Change& c) {
  const AnalyzerView& view = *t.views[0];
  switch (c.redraw) {
    case Redraw::Nothing:
      EXPECT_TRUE(t.fast().LastDamage().empty()) << c.name;
      break;
    case Redraw::Spectrum:
      EXPECT_TRUE(Redrawn(t.fast(), view, 0)) << c.name;
      EXPECT_FALSE(Redrawn(t.fast(), view, 3)) << c.name;
      EXPECT_FALSE(Whole(t.fast())) << c.name;
      break;
    case Redraw::Modules:
      for (int kind : {0, 2, 3}) EXPECT_TRUE(Redrawn(t.fast(), view, kind)) << c.name;
      break;
    case Redraw::Window:
      EXPECT_TRUE(Whole(t.fast())) << c.name;
      break;
  }
}

// Then still: the ballistics come to rest and nothing more is drawn.
void ExpectComesToRest(Twins& t, const char* name) {
  bool rested = false;
  for (int i = 0; i < 600 && !rested; ++i) {
    t.Step(0);
    rested = t.fast().LastDamage().empty();
  }
  EXPECT_TRUE(rested) << name;
  t.ExpectLikeReference(std::string() + name + " at rest");
}

// Each change redraws what it affects, equal to the plain drawing, and the frame after it
// (nothing changed) draws nothing.
TEST(FrameDamage, EachChangeRedrawsWhatItAffectsAndNothingElse) {
  Twins t({0, 3, 2});
  ASSERT_TRUE(t.fonts);
  // Silence: frames until the ballistics rest.
  for (int i = 0; i < 600 && !(i > 0 && t.fast().LastDamage().empty()); ++i) t.Step(0);
  ASSERT_TRUE(t.fast().LastDamage().empty());
  const auto plot = [&t] {
    return spectrum_ui::ComputeLayout(t.views[0]->CurrentModel()).spectrumPlot;
  };
  const auto both = [](Twins& w, const std::function<void(AnalyzerView&)>& f) {
    f(*w.views[0]);
    f(*w.views[1]);
  };
  const Change changes[] = {
      {"nothing", [](Twins&) {}, Redraw::Nothing},
      {"hover on the spectrum",
       [&](Twins& w) { w.Pointer(plot().x + plot().w / 2, plot().y + plot().h / 2); },
       Redraw::Spectrum},
      {"hover moving over the spectrum",
       [&](Twins& w) { w.Pointer(plot().x + plot().w / 3, plot().y + plot().h / 2); },
       Redraw::Spectrum},
      {"hover off", [](Twins& w) { w.PointerOut(); }, Redraw::Spectrum},
      {"a setting", [](Twins& w) { w.rig.SetParam(kSpectrumTilt, 3.0); }, Redraw::Window},
      {"a theme", [](Twins& w) { w.views[0]->ApplyLook(MK(3), 4); }, Redraw::Window},
      {"a resize",
       [](Twins& w) {
         for (auto& g : w.windows) g->Resize(1200, 700, 1.f, false);
       },
       Redraw::Window},
      {"a draw scale",
       [](Twins& w) {
         for (auto& g : w.windows) g->Resize(1200, 700, 1.5f, false);
       },
       Redraw::Window},
      {"a module added",
       [](Twins& w) {
         spectrum_ui::ModuleLayout layout = w.rig.plug->ReadLayout();
         layout.Add(spectrum_ui::ModuleKind::Phase);
         w.rig.plug->WriteLayout(layout);
       },
       Redraw::Window},
      {"a module moved",
       [](Twins& w) {
         spectrum_ui::ModuleLayout layout;
         for (int kind : {3, 0, 2, 9}) layout.Add(MK(kind));
         w.rig.plug->WriteLayout(layout);
       },
       Redraw::Window},
      {"the settings page opened",
       [&](Twins& w) { both(w, [](AnalyzerView& v) { v.ModelForTests().settingsOpen = true; }); },
       Redraw::Window},
      {"the settings page closed",
       [&](Twins& w) { both(w, [](AnalyzerView& v) { v.ModelForTests().settingsOpen = false; }); },
       Redraw::Window},
      // Last: the meters' ballistics then take many seconds to come to rest.
      {"a new snapshot", [](Twins& w) { w.Feed(0.1); }, Redraw::Modules},
  };
  for (const Change& c : changes) {
    c.apply(t);
    t.Step(0);
    t.ExpectLikeReference(std::string() + c.name);
    ExpectRedrawn(t, c);
    if (c.redraw == Redraw::Modules) continue;
    ExpectComesToRest(t, c.name);
  }
}

// A picture that changes at every frame (music) is drawn without being recorded first at most
// frames, and whatever it is drawn from, the window shows what a whole frame draws: while noise
// plays; when the pointer moves to and fro over the spectrum, each place back to a picture that
// was recorded before the window showed another; and when it all comes to rest.
TEST(FrameDamage, APictureThatKeepsChangingIsDrawnWithoutRecordingItAndNeverStale) {
  Twins t({0, 4, 3});
  ASSERT_TRUE(t.fonts);
  const AnalyzerView& view = *t.views[0];
  const std::int64_t before = view.Recordings(MK(0));
  for (int i = 0; i < 40; ++i) {
    t.Step(kFrame);
    t.ExpectLikeReference("noise, frame " + std::to_string(i));
  }
  EXPECT_LT(view.Recordings(MK(0)) - before, 15);

  const spectrum_ui::Rect plot = view.FrameLayout().spectrumPlot;
  for (int i = 0; i < 24; ++i) {
    t.Pointer(plot.x + plot.w * (i % 2 == 0 ? 0.3f : 0.6f), plot.y + plot.h * 0.5f);
    t.Step(0);
    t.ExpectLikeReference("pointer to and fro, move " + std::to_string(i));
  }
  t.PointerOut();
  t.Step(0);
  t.ExpectLikeReference("pointer gone");
}

// A change of each static input retakes the static layer in the frame that shows it; the frame
// after it, which redraws the spectrum module for the pointer (and whatever still settles),
// copies the new pictures in, equal to the plain drawing: a stale picture would show there.
TEST(FrameDamage, AChangeOfAStaticInputRetakesTheStaticLayer) {
  Twins t({0, 3, 2});
  ASSERT_TRUE(t.fonts);
  for (int i = 0; i < 600 && !(i > 0 && t.fast().LastDamage().empty()); ++i) t.Step(0);
  const struct {
    const char* name;
    std::function<void(Twins&)> apply;
  } changes[] = {
      {"the spectrum's look", [](Twins& w) { w.views[0]->ApplyLook(MK(0), 4); }},
      {"the level meter's look", [](Twins& w) { w.views[0]->ApplyLook(MK(3), 5); }},
      {"the module light", [](Twins&) { spectrum_ui::SharedColours().surfaceLight = false; }},
      {"a setting of the grid", [](Twins& w) { w.rig.SetParam(kDisplayRange, 120.0); }},
      {"a setting of a title", [](Twins& w) { w.rig.SetParam(kVuReference, -14.0); }},
      {"a resize",
       [](Twins& w) {
         for (auto& g : w.windows) g->Resize(1200, 700, 1.f, false);
       }},
      {"a draw scale",
       [](Twins& w) {
         for (auto& g : w.windows) g->Resize(1200, 700, 1.5f, false);
       }},
      {"a module moved",
       [](Twins& w) {
         spectrum_ui::ModuleLayout layout;
         for (int kind : {3, 0, 2}) layout.Add(MK(kind));
         w.rig.plug->WriteLayout(layout);
       }},
  };
  for (const auto& c : changes) {
    const Twins::Layer before = t.layer();
    c.apply(t);
    t.Step(0);
    EXPECT_TRUE(Whole(t.fast())) << c.name;
    EXPECT_GT(t.layer().taken, before.taken) << c.name;
    t.ExpectLikeReference(std::string() + c.name);

    const Twins::Layer taken = t.layer();
    const spectrum_ui::Layout layout = spectrum_ui::ComputeLayout(t.views[0]->CurrentModel());
    const spectrum_ui::Rect& avg = layout.avgButton;
    t.Pointer(avg.x + avg.w / 2, avg.y + avg.h / 2);
    t.Step(0);
    EXPECT_EQ(t.layer().taken, taken.taken) << c.name;
    EXPECT_GT(t.layer().copied, taken.copied) << c.name;
    t.ExpectLikeReference(std::string() + c.name + ", spectrum redrawn");
    // Over the plot the keyboard shows the note under the pointer: its own picture follows.
    const spectrum_ui::Rect& plot = layout.spectrumPlot;
    t.Pointer(plot.x + plot.w / 2, plot.y + plot.h / 2);
    t.Step(0);
    t.ExpectLikeReference(std::string() + c.name + ", the readout over the plot");
    t.PointerOut();
    t.Step(0);
    t.ExpectLikeReference(std::string() + c.name + ", pointer gone");
  }
  spectrum_ui::SharedColours().surfaceLight = true;
}

// A menu opened, its rows under the pointer and the menu closed again redraw the menu's area
// alone, equal to the plain drawing, and keep the static layer's pictures: what lies under a
// menu is not what the static parts read.
TEST(FrameDamage, AMenuRedrawsItsOwnAreaAndKeepsTheStaticLayer) {
  Twins t({0, 3, 2});
  ASSERT_TRUE(t.fonts);
  for (int i = 0; i < 600 && !(i > 0 && t.fast().LastDamage().empty()); ++i) t.Step(0);
  const spectrum_ui::Layout layout = spectrum_ui::ComputeLayout(t.views[0]->CurrentModel());
  const spectrum_ui::Rect& tab = layout.addTab;
  const spectrum_ui::Rect& row = layout.addMenuRows[spectrum_ui::ModuleKind::Phase];
  const auto menu = [&t](bool add, bool open) {
    for (AnalyzerView* v : t.views) {
      (add ? v->ModelForTests().addMenuOpen : v->ModelForTests().presetMenuOpen) = open;
    }
  };
  const struct {
    const char* name;
    std::function<void()> apply;
  } changes[] = {
      {"the pointer onto the add tab", [&] { t.Pointer(tab.x + tab.w / 2, tab.y + tab.h / 2); }},
      {"the add menu opened", [&] { menu(true, true); }},
      {"the pointer onto a row", [&] { t.Pointer(row.x + row.w / 2, row.y + row.h / 2); }},
      {"the pointer onto the tab again", [&] { t.Pointer(tab.x + tab.w / 2, tab.y + tab.h / 2); }},
      {"the add menu closed", [&] { menu(true, false); }},
      {"the preset menu opened", [&] { menu(false, true); }},
      {"the preset menu closed", [&] { menu(false, false); }},
  };
  for (const auto& c : changes) {
    const Twins::Layer before = t.layer();
    c.apply();
    t.Step(0);
    EXPECT_TRUE(Partial(t.fast())) << c.name;
    EXPECT_FALSE(Redrawn(t.fast(), *t.views[0], 0)) << c.name;
    EXPECT_EQ(t.layer().taken, before.taken) << c.name;
    t.ExpectLikeReference(c.name);
    t.Step(0);
    EXPECT_TRUE(t.fast().LastDamage().empty()) << c.name << ", the frame after it";
  }
}

// A click that opens a menu while measurements keep arriving is drawn by a frame of its own, the
// menu's area alone, before what waits is read; the frame after it reads and draws the modules.
TEST(FrameDamage, AClickOnAMenuTabShowsBeforeTheWaitingReadings) {
  Twins t({0, 3, 2});
  ASSERT_TRUE(t.fonts);
  for (int i = 0; i < 3; ++i) t.Step(0.05);
  const spectrum_ui::Rect tab = spectrum_ui::ComputeLayout(t.views[0]->CurrentModel()).addTab;
  IMouseMod left;
  left.L = true;
  for (int open = 0; open < 2; ++open) {
    const std::string what = open == 0 ? "opened" : "closed";
    for (auto& w : t.windows) {
      w->OnMouseDown(tab.x + tab.w / 2, tab.y + tab.h / 2, left, 0);
      w->OnMouseUp(tab.x + tab.w / 2, tab.y + tab.h / 2, left);
    }
    t.Step(0.05);
    EXPECT_EQ(t.views[0]->CurrentModel().addMenuOpen, open == 0) << what;
    EXPECT_TRUE(Partial(t.fast())) << what;
    EXPECT_FALSE(Redrawn(t.fast(), *t.views[0], 0)) << what;
    t.Step(0.05);
    EXPECT_TRUE(Redrawn(t.fast(), *t.views[0], 0)) << what << ", the frame after it";
  }
}

// A window whose view reads a snapshot the test publishes, counting the copies.
struct Published {
  explicit Published(std::initializer_list<int> kinds) : rig(kinds), delegate(0) {
    window = std::make_unique<IGraphicsHeadless>(delegate, 1100, 640);
    fonts = LoadFonts(*window);
    window->EnableMouseOver(true);
    view = new AnalyzerView(iplug::igraphics::IRECT(0, 0, 1100, 640), *rig.plug);
    view->clock = [this] { return rig.now; };
    view->snapshotSource = [this](spectrum::Snapshot& copy) {
      ++copies;
      copy = rig.snapshot;
    };
    view->publicationSource = [this] { return stamp; };
    window->AttachControl(view);
    window->OpenWindow(nullptr);
  }
  void Step() {
    rig.now += std::chrono::duration_cast<AnalyzerView::Clock::duration>(
        std::chrono::duration<double>(kFrame));
    window->Draw();
  }
  // Frames until one reads nothing; false when none does within `frames`.
  bool StepUntilIdle(int frames) {
    const std::int64_t idle = view->IdleFrames();
    for (int i = 0; i < frames; ++i) {
      Step();
      if (view->IdleFrames() > idle) return true;
    }
    return false;
  }

  ViewRig rig;
  iplug::IEditorDelegate delegate;
  std::unique_ptr<IGraphicsHeadless> window;
  AnalyzerView* view = nullptr;
  spectrum_ui::Publication stamp;
  int copies = 0;
  bool fonts = true;
};

// A frame with nothing published, nothing moving and no input copies and reads nothing; what is
// published after it is read and drawn by the very next frame, and what still moves (ballistics,
// a held peak waiting to fall, the no-signal count) keeps the frames stepping without it.
TEST(FrameDamage, AFrameWithNothingNewReadsNothingAndTheNextFrameTakesWhatIsPublished) {
  Published p({0, 3, 2});
  ASSERT_TRUE(p.fonts);
  ASSERT_TRUE(p.StepUntilIdle(600));
  // Silence goes on being counted: the no-signal notice comes after 3 s of it.
  for (int i = 0; i < 200; ++i) p.Step();
  EXPECT_TRUE(p.view->CurrentModel().audio.noSignal);
  ASSERT_TRUE(p.StepUntilIdle(600));
  int copies = p.copies;
  for (int i = 0; i < 30; ++i) p.Step();
  EXPECT_EQ(p.copies, copies) << "idle frames copy nothing";
  EXPECT_TRUE(p.window->LastDamage().empty());

  // A loud block: taken at the next frame and drawn.
  p.rig.snapshot.peak = {-6, -6, -6, -6};
  p.rig.snapshot.rms = {-9, -9};
  p.rig.snapshot.peakMax = {-6, -6};
  ++p.stamp.snapshot;
  p.Step();
  EXPECT_EQ(p.copies, copies + 1);
  EXPECT_EQ(p.view->CurrentModel().meters.peak[0], -6);
  EXPECT_TRUE(Redrawn(*p.window, *p.view, 3)) << "the level meter shows it";

  // Quiet again: the held peak waits two seconds, then falls to the reading, with nothing
  // published in between.
  p.rig.snapshot.peak = {-40, -40, -40, -40};
  p.rig.snapshot.rms = {-43, -43};
  ++p.stamp.snapshot;
  p.Step();
  EXPECT_EQ(p.view->CurrentModel().meters.hold[0], -6);
  // (The crest factor's power follows the new level over seconds.)
  ASSERT_TRUE(p.StepUntilIdle(1800));
  EXPECT_EQ(p.view->CurrentModel().meters.hold[0], -40)
      << "the hold fell while nothing was published";

  // A new count of the drops is read at the next frame.
  copies = p.copies;
  p.rig.snapshot.dropped = 5;
  ++p.stamp.dropped;
  p.Step();
  EXPECT_EQ(p.copies, copies + 1);
  EXPECT_EQ(p.view->CurrentModel().dropped, 5u);
  ASSERT_TRUE(p.StepUntilIdle(600));

  // Published again with the same readings (silence measured on): copied once to compare, then
  // no news, so nothing is read or drawn. (The first later analysis time is read once, to see
  // that nothing moves with it.)
  ++p.stamp.snapshot;
  p.rig.snapshot.seconds += kFrame;
  p.Step();
  copies = p.copies;
  std::int64_t idle = p.view->IdleFrames();
  for (int i = 0; i < 10; ++i) {
    ++p.stamp.snapshot;
    p.rig.snapshot.seconds += kFrame;
    p.Step();
  }
  EXPECT_EQ(p.copies, copies + 10);
  EXPECT_EQ(p.view->IdleFrames(), idle + 10);
  EXPECT_TRUE(p.window->LastDamage().empty());
  // The loudness history is drawn by the loudness module only, which is not placed here.
  copies = p.copies;
  ++p.stamp.history;
  p.Step();
  EXPECT_EQ(p.copies, copies);
  EXPECT_EQ(p.view->IdleFrames(), idle + 11);

  // Input and a setting step a frame too.
  ASSERT_TRUE(p.StepUntilIdle(600));
  copies = p.copies;
  const spectrum_ui::Rect plot = p.view->FrameLayout().spectrumPlot;
  p.window->OnMouseMove(plot.x + plot.w / 2, plot.y + plot.h / 2, IMouseMod{});
  p.Step();
  EXPECT_EQ(p.copies, copies + 1);
  EXPECT_TRUE(Redrawn(*p.window, *p.view, 0)) << "the spectrum's readout follows the pointer";
  ASSERT_TRUE(p.StepUntilIdle(600));
  copies = p.copies;
  p.rig.SetParam(kSpectrumTilt, 3.0);
  p.Step();
  EXPECT_EQ(p.copies, copies + 1);
  EXPECT_TRUE(Whole(*p.window));
}

// A view whose last frame found nothing new is not dirty, so the window's frame clock may stop:
// asked again it finds nothing while nothing comes, and it finds what is published, the
// no-signal notice when its time comes, and input. The frame after that takes what was found
// without copying it again.
TEST(FrameDamage, ASettledViewIsNotDirtyUntilSomethingNewComes) {
  Published p({0, 3, 2});
  ASSERT_TRUE(p.fonts);
  ASSERT_TRUE(p.StepUntilIdle(600));
  EXPECT_FALSE(p.view->IsDirty());
  // Silence is still counted while the view is only asked: the notice comes after 3 s of it.
  bool notice = false;
  for (int i = 0; i < 400 && !notice; ++i) {
    p.rig.now += std::chrono::milliseconds(20);
    notice = p.view->IsDirty();
  }
  ASSERT_TRUE(notice);
  p.Step();
  EXPECT_TRUE(p.view->CurrentModel().audio.noSignal);
  ASSERT_TRUE(p.StepUntilIdle(600));
  EXPECT_FALSE(p.view->IsDirty());
  EXPECT_FALSE(p.view->IsDirty());

  const int copies = p.copies;
  p.rig.snapshot.peak = {-6, -6, -6, -6};
  p.rig.snapshot.rms = {-9, -9};
  ++p.stamp.snapshot;
  EXPECT_TRUE(p.view->IsDirty());
  EXPECT_TRUE(p.view->IsDirty());
  EXPECT_EQ(p.copies, copies + 1);
  p.Step();
  EXPECT_EQ(p.copies, copies + 1) << "the frame takes the copy that was news";
  EXPECT_TRUE(Redrawn(*p.window, *p.view, 3));

  ASSERT_TRUE(p.StepUntilIdle(1800));
  EXPECT_FALSE(p.view->IsDirty());
  const spectrum_ui::Rect plot = p.view->FrameLayout().spectrumPlot;
  p.window->OnMouseMove(plot.x + plot.w / 2, plot.y + plot.h / 2, IMouseMod{});
  EXPECT_TRUE(p.view->IsDirty());
}

// The spectrogram scrolls with time whatever it is fed, but once every column it shows is the
// same silence, another silent column changes nothing: the window comes to rest.
TEST(FrameDamage, ASpectrogramFullOfSilenceComesToRest) {
  Published p({6});
  ASSERT_TRUE(p.fonts);
  p.rig.SetParam(kSpectrogramTime, 0);  // five seconds across
  const auto frame = [&p] {
    // Silence measured on, as a live input publishes it.
    ++p.stamp.snapshot;
    p.rig.snapshot.seconds += kFrame;
    p.Step();
    return !p.window->LastDamage().empty();
  };
  for (int i = 0; i < 420; ++i) frame();
  const std::int64_t idle = p.view->IdleFrames();
  int drawn = 0;
  for (int i = 0; i < 300; ++i) drawn += frame() ? 1 : 0;
  EXPECT_EQ(drawn, 0);
  EXPECT_EQ(p.view->IdleFrames() - idle, 300);
}

// One window over the real analysis, fed as a sound server feeds it: each frame pushes the sound
// of one frame's time (silence, noise, or nothing at all while no stream runs), then draws.
struct LiveWindow {
  enum class Input { None, Silence, Noise, Tone };

  explicit LiveWindow(std::initializer_list<int> kinds) : rig(kinds), delegate(0) {
    rig.plug->SetSampleRate(48000);
    rig.plug->SetBlockSize(64);
    rig.plug->OnReset();
    window = std::make_unique<IGraphicsHeadless>(delegate, 1100, 640);
    fonts = LoadFonts(*window);
    view = new AnalyzerView(iplug::igraphics::IRECT(0, 0, 1100, 640), *rig.plug);
    view->clock = [this] { return rig.now; };
    window->AttachControl(view);
    window->OpenWindow(nullptr);
  }
  ~LiveWindow() { window.reset(); }

  // One frame `seconds` after the last; returns whether it drew anything.
  bool Frame(Input input, double seconds = kFrame) {
    if (input != Input::None) {
      due += seconds * 48000;
      std::vector<double> l(64), r(64), outL(64), outR(64);
      double* in[2] = {l.data(), r.data()};
      double* out[2] = {outL.data(), outR.data()};
      for (; due >= 64; due -= 64) {
        for (std::size_t i = 0; i < 64; ++i) {
          l[i] = input == Input::Noise ? 0.2 * noise(random) : 0.0;
          r[i] = input == Input::Noise ? 0.5 * l[i] + 0.1 * noise(random) : 0.0;
          if (input == Input::Tone) {
            // 1 kHz at -6 dBFS, the right channel a little quieter.
            l[i] = toneLevel * std::sin(tonePhase);
            r[i] = 0.8 * l[i];
            tonePhase = std::fmod(tonePhase + 2 * M_PI * 1000 / 48000, 2 * M_PI);
          }
        }
        rig.plug->ProcessBlock(in, out, 64);
        fed += 64;
      }
      rig.plug->worker->waitUntilAnalysed(fed, 10.0);
    }
    rig.now += std::chrono::duration_cast<AnalyzerView::Clock::duration>(
        std::chrono::duration<double>(seconds));
    window->Draw();
    return !window->LastDamage().empty();
  }
  // Frames drawn out of `frames`.
  int Drawn(int frames, Input input, double seconds = kFrame) {
    int drawn = 0;
    for (int i = 0; i < frames; ++i) drawn += Frame(input, seconds) ? 1 : 0;
    return drawn;
  }

  ViewRig rig;
  iplug::IEditorDelegate delegate;
  std::unique_ptr<IGraphicsHeadless> window;
  AnalyzerView* view = nullptr;
  bool fonts = true;
  std::mt19937 random{11};
  std::normal_distribution<double> noise{0.0, 1.0};
  double due = 0;
  std::uint64_t fed = 0;
  double tonePhase = 0;
  double toneLevel = 0.5;
};

// A live input with nothing playing: the meters publish unchanged silence hundreds of times a
// second, which is no news. Once the window has settled it draws nothing and reads nothing.
TEST(FrameDamage, ALiveInputOfSilenceDrawsNothingOnceSettled) {
  const std::initializer_list<int> layouts[] = {{0, 4, 3}, {1, 2, 3, 5, 8}};
  for (const auto& kinds : layouts) {
    LiveWindow w(kinds);
    ASSERT_TRUE(w.fonts);
    // Past the no-signal notice, three seconds into the silence.
    w.Drawn(240, LiveWindow::Input::Silence);
    const std::int64_t idle = w.view->IdleFrames();
    EXPECT_EQ(w.Drawn(300, LiveWindow::Input::Silence), 0) << "modules " << kinds.size();
    EXPECT_EQ(w.view->IdleFrames() - idle, 300) << "modules " << kinds.size();
    EXPECT_FALSE(w.view->IsDirty());
    EXPECT_FALSE(w.view->WaitsForInput()) << "the stream may bring news at any time";
  }
}

// Where the analysis can wake the main loop, a window resting on a live input of silence waits
// for input like one without a stream (its idle calls slow down): unchanged silence wakes
// nothing, sound wakes it once and is drawn.
TEST(FrameDamage, ALiveInputOfSilenceWaitsUntilTheAnalysisHasNews) {
  std::atomic<int> wakes{0};
  LiveWindow w({0, 4, 3});
  ASSERT_TRUE(w.fonts);
  w.rig.plug->worker->setNewsListener([&wakes] { ++wakes; });
  w.Drawn(240, LiveWindow::Input::Silence);
  EXPECT_EQ(w.Drawn(60, LiveWindow::Input::Silence), 0);
  EXPECT_TRUE(w.view->WaitsForInput()) << "the analysis wakes the loop at its news";
  EXPECT_EQ(w.Drawn(120, LiveWindow::Input::Silence), 0);
  EXPECT_EQ(wakes.load(), 0) << "unchanged silence";
  EXPECT_TRUE(w.view->WaitsForInput());
  EXPECT_TRUE(w.Frame(LiveWindow::Input::Noise));
  EXPECT_EQ(wakes.load(), 1);
  EXPECT_FALSE(w.view->WaitsForInput()) << "the sound moves the meters on";
  w.rig.plug->worker->setNewsListener(nullptr);
}

// With no stream at all (the program started without audio) the window settles within two
// seconds; after that only the no-signal notice, once, is news.
TEST(FrameDamage, WithoutAStreamTheWindowSettlesWithinTwoSeconds) {
  LiveWindow w({0, 4, 3});
  ASSERT_TRUE(w.fonts);
  w.rig.host->state.running = false;
  w.Drawn(120, LiveWindow::Input::None);
  EXPECT_LE(w.Drawn(480, LiveWindow::Input::None), 1);
  EXPECT_TRUE(w.view->CurrentModel().audio.noSignal);
  EXPECT_FALSE(w.view->IsDirty());
  EXPECT_TRUE(w.view->WaitsForInput()) << "nothing is measured";
  const spectrum_ui::Rect plot = w.view->FrameLayout().spectrumPlot;
  w.window->EnableMouseOver(true);
  w.window->OnMouseMove(plot.x + plot.w / 2, plot.y + plot.h / 2, IMouseMod{});
  EXPECT_FALSE(w.view->WaitsForInput()) << "input";
}

// The largest difference of a colour channel between two pictures of the window within `r`
// (window points at a draw scale of 1).
int LargestDifference(const IGraphicsHeadless& g, const std::vector<std::uint32_t>& a,
                      const std::vector<std::uint32_t>& b, const spectrum_ui::Rect& r) {
  if (a.size() != b.size()) return 255;
  const int width = g.WindowPixelWidth();
  int largest = 0;
  for (int y = std::max(0, static_cast<int>(r.y)); y < static_cast<int>(r.bottom()); ++y) {
    for (int x = std::max(0, static_cast<int>(r.x));
         x < std::min(width, static_cast<int>(r.right())); ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                            static_cast<std::size_t>(x);
      if (i >= a.size()) return largest;
      for (int c = 0; c < 4; ++c) {
        largest = std::max(largest,
                           std::abs(nanovg_test::Channel(a[i], c) - nanovg_test::Channel(b[i], c)));
      }
    }
  }
  return largest;
}

// A steady tone: its analysis changes in the last bits at every frame, but once the curves have
// settled the spectrum shows the same pixels and is not drawn again (the goniometer's glow and
// the level meters' peaks still move a little with the tone's phase), not even the edge its
// neighbour's damage would reach were the boxes grown; what the window shows of it then is what
// a whole frame draws, within a level or two. A small real change (the tone a quarter of a
// decibel louder, about a pixel on the spectrum's scale) is drawn.
TEST(FrameDamage, ASteadyToneStopsDrawingTheSpectrumOnceItStandsStill) {
  LiveWindow w({0, 4, 3});
  ASSERT_TRUE(w.fonts);
  w.Drawn(420, LiveWindow::Input::Tone);
  int spectrum = 0, touched = 0, drawn = 0;
  for (int i = 0; i < 120; ++i) {
    drawn += w.Frame(LiveWindow::Input::Tone) ? 1 : 0;
    spectrum += Redrawn(*w.window, *w.view, 0) ? 1 : 0;
    touched += Touched(*w.window, *w.view, 0) ? 1 : 0;
  }
  EXPECT_EQ(spectrum, 0);
  EXPECT_GT(drawn, 0) << "the goniometer's glow moves on";
  EXPECT_EQ(touched, 0);
  const spectrum_ui::Rect plot = w.view->FrameLayout().moduleRect[MK(0)];
  const std::vector<std::uint32_t> kept = nanovg_test::SurfaceWords(w.window->GetBackBuffer());
  w.window->SetAllControlsDirty();
  EXPECT_TRUE(w.Frame(LiveWindow::Input::Tone));
  EXPECT_LE(LargestDifference(*w.window, kept, nanovg_test::SurfaceWords(w.window->GetBackBuffer()),
                              plot),
            2);

  w.toneLevel *= std::pow(10.0, 0.25 / 20);
  spectrum = 0;
  for (int i = 0; i < 60; ++i) {
    w.Frame(LiveWindow::Input::Tone);
    spectrum += Redrawn(*w.window, *w.view, 0) ? 1 : 0;
  }
  EXPECT_GT(spectrum, 0);
}

// The phase module's history scrolls with time: after the sound stops, silence moves in row by
// row, and every row shows. What the window keeps is what a whole redraw draws all along.
TEST(FrameDamage, SilenceScrollsThroughThePhaseHistoryAndEveryRowShows) {
  LiveWindow w({9});
  ASSERT_TRUE(w.fonts);
  w.Drawn(120, LiveWindow::Input::Noise);
  const spectrum_ui::Rect plot = w.view->FrameLayout().phaseHistoryPlot;
  ASSERT_GT(plot.h, 0);
  for (int second = 2; second <= 10; second += 2) {
    EXPECT_GT(w.Drawn(120, LiveWindow::Input::Silence), 0) << second << " s into the silence";
    const std::vector<std::uint32_t> kept =
        nanovg_test::SurfaceWords(w.window->GetBackBuffer());
    w.window->SetAllControlsDirty();
    w.Frame(LiveWindow::Input::None, 0.0);
    EXPECT_LE(LargestDifference(*w.window, kept,
                                nanovg_test::SurfaceWords(w.window->GetBackBuffer()), plot),
              2)
        << second << " s into the silence";
  }
}

// A steady tone's curves stand still to the last bit of their points while the readings under
// them still move (the columns far below the scale, which it clamps): once settled, the spectrum's
// drawing is hardly ever recorded to learn that it did not change. A small real change (the tone a
// twentieth of a decibel louder, a fifth of a pixel on the spectrum's scale) is recorded and drawn.
TEST(FrameDamage, ASteadyToneIsNotRecordedOnceItsCurvesStandStill) {
  LiveWindow w({0, 4, 3});
  ASSERT_TRUE(w.fonts);
  w.Drawn(420, LiveWindow::Input::Tone);
  std::int64_t recordings = w.view->Recordings(MK(0));
  int spectrum = 0;
  for (int i = 0; i < 120; ++i) {
    w.Frame(LiveWindow::Input::Tone);
    spectrum += Redrawn(*w.window, *w.view, 0) ? 1 : 0;
  }
  EXPECT_EQ(spectrum, 0);
  // What the analysis has published when a frame reads it varies with the machine's load: a
  // state of the last bits not met before is recorded once.
  EXPECT_LE(w.view->Recordings(MK(0)) - recordings, 6);

  w.toneLevel *= std::pow(10.0, 0.05 / 20);
  recordings = w.view->Recordings(MK(0));
  for (int i = 0; i < 60; ++i) {
    w.Frame(LiveWindow::Input::Tone);
    spectrum += Redrawn(*w.window, *w.view, 0) ? 1 : 0;
  }
  EXPECT_GT(w.view->Recordings(MK(0)), recordings);
  EXPECT_GT(spectrum, 0);
}

// When the stream stops (the sound server gone), nothing more is measured: the readings stay as
// they were last measured, ballistics and all, and once the view has seen the stream stop (its
// status is read once a second) nothing more is drawn.
TEST(FrameDamage, AStoppedStreamFreezesTheReadingsAndDrawsNothing) {
  LiveWindow w({0, 4, 3});
  ASSERT_TRUE(w.fonts);
  w.Drawn(60, LiveWindow::Input::Noise);
  w.rig.host->state.running = false;
  const double peak = w.view->CurrentModel().meters.peak[0];
  EXPECT_GT(peak, -40);
  w.Drawn(90, LiveWindow::Input::None);
  const std::int64_t idle = w.view->IdleFrames();
  EXPECT_EQ(w.Drawn(300, LiveWindow::Input::None), 0);
  EXPECT_EQ(w.view->IdleFrames() - idle, 300);
  EXPECT_EQ(w.view->CurrentModel().meters.peak[0], peak) << "the reading is frozen";
}

}  // namespace
