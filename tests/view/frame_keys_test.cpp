// The frame keys against the drawing itself: every field of the model and of every record the
// model points the drawers at is changed alone, one at a time, and wherever the plain drawing of
// a module changed, that module's key (or the window's) must have changed too, and the frame
// drawn by damage must equal the plain drawing of the whole window. The fields are taken from
// the records themselves, so a field added to any of them is tested without touching this file.

#include "view/frame_keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/phase_meter.h"
#include "engine/spectrum_display.h"
#include "platform/nanovg/nanovg_cairo.h"
#include "render/frame.h"
#include "render/gonio_glow_image.h"
#include "render/probe/analysis_demo.h"
#include "render/probe/meter_demo.h"
#include "render/spectrum_module.h"
#include "render/stereo_module.h"
#include "support/record_fields.h"
#include "tests/platform/nanovg/pixel_difference.h"
#include "tests/render/headless_frame.h"
#include "tests/render/live_spectrum.h"
#include "tests/ui/module_kinds.h"
#include "ui/module_layout.h"
#include "ui/parameters.h"

namespace spectrum_ui {
namespace {

// A change of a value large enough to show wherever the value is drawn.
template <typename T>
bool Perturb(T& value);

template <typename T>
bool PerturbEach(T& values) {
  bool any = false;
  for (auto& v : values) any = Perturb(v) || any;
  return any;
}

template <typename T>
bool Perturb(T& value) {
  if constexpr (std::is_same_v<T, bool>) {
    value = !value;
    return true;
  } else if constexpr (std::is_floating_point_v<T>) {
    if (std::isnan(value)) {
      value = static_cast<T>(0.37);
    } else if (std::isinf(value)) {
      value = static_cast<T>(-12.5);
    } else {
      value = static_cast<T>(value + 7.25);
    }
    return true;
  } else if constexpr (std::is_same_v<T, std::uint8_t>) {
    value = static_cast<std::uint8_t>(value + 97);
    return true;
  } else if constexpr (std::is_integral_v<T>) {
    value = static_cast<T>(value + 1);
    return true;
  } else if constexpr (std::is_enum_v<T>) {
    value = static_cast<T>(static_cast<std::underlying_type_t<T>>(value) + 1);
    return true;
  } else if constexpr (std::is_same_v<T, Rgb>) {
    value = Rgb{static_cast<std::uint8_t>(255 - value.r), static_cast<std::uint8_t>(255 - value.g),
                static_cast<std::uint8_t>(255 - value.b)};
    return true;
  } else if constexpr (std::is_same_v<T, std::string>) {
    value += "X";
    return true;
  } else if constexpr (std::is_same_v<T, std::vector<bool>>) {
    for (std::size_t i = 0; i < value.size(); ++i) value[i] = !value[i];
    return !value.empty();
  } else if constexpr (requires {
                         value.begin();
                         value.size();
                       }) {
    return PerturbEach(value);
  } else if constexpr (std::is_pointer_v<T>) {
    // The links to the display objects and caches: their own fields are changed instead.
    return false;
  } else if constexpr (std::is_aggregate_v<T>) {
    bool any = false;
    record_fields::ForEachField(value, [&any](auto& field) { any = Perturb(field) || any; });
    return any;
  } else {
    // The colour scheme: its own test is the window's whole redraw.
    return false;
  }
}

// Field `index` of `record` changed alone; false when there is nothing in it to change.
template <typename R>
bool PerturbField(R& record, std::size_t index) {
  std::size_t at = 0;
  bool changed = false;
  record_fields::ForEachField(record, [&](auto& field) {
    if (at++ == index) changed = Perturb(field);
  });
  return changed;
}

// The picture caches hand over their pixels only when their version moved; a field changed by
// the test must show, so the drawing forgets what it handed over.
void ForgetUploads(FrameResources& r) {
  for (ImageHandle* h :
       {&r.spectrogram, &r.spectrogramTurned, &r.stereoCloud, &r.gonioGlow, &r.phaseHistory}) {
    h->version = 0;
  }
  for (SpectrogramImage::Strips* s : {&r.spectrogramStrips, &r.spectrogramTurnedStrips}) {
    std::fill(s->uploaded.begin(), s->uploaded.end(), 0);
  }
}

// The pixels of `r` (window points at scale 1) in a picture of width w, but those within
// `redrawn`.
bool SameIn(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b, int w,
            const Rect& r, const std::vector<Rect>& redrawn) {
  const int x0 = std::max(0, static_cast<int>(std::floor(r.x)));
  const int y0 = std::max(0, static_cast<int>(std::floor(r.y)));
  const int x1 = std::min(w, static_cast<int>(std::ceil(r.right())));
  const int y1 = static_cast<int>(std::ceil(r.bottom()));
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const std::size_t i =
          static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x);
      const bool drawnAgain = std::any_of(redrawn.begin(), redrawn.end(), [&](const Rect& d) {
        return d.Contains(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
      });
      if (!drawnAgain && (i >= a.size() || a[i] != b[i])) return false;
    }
  }
  return true;
}

constexpr int kWidth = 1100;
constexpr int kHeight = 640;

// Every module of the window, each kind once, and what it reads; drawn plainly, whole by the
// renderer's fast paths, and by damage over the picture of the unchanged model.
struct Window {
  Window() : whole(kWidth, kHeight), damaged(kWidth, kHeight), plain(kWidth, kHeight) {
    Model& m = model;
    m.params = spectrum_plugin::DefaultParamValues();
    m.hoverModule = std::nullopt;
    parsed = ModuleLayout::Parse(
        "T:V(H(0@0.4,1@0.3,2@0.3)@0.34,H(3@0.12,4@0.22,5@0.33,8@0.33)@0.33,"
        "H(6@0.4,7@0.2,9@0.4)@0.33)",
        m.layout);
    FillMeters(m, MeterFill::Music, &glow);
    FillAnalysis(m, MeterFill::Music, demo, 6);
    live_spectrum::Feed(display, m, live_spectrum::Measure(m, {}));
    m.spectrum = &display;
    nvgCairoSetPlain(plain.graphics().GetDrawContext(), 1);
  }
  bool FontsLoaded() { return whole.FontsLoaded() && damaged.FontsLoaded() && plain.FontsLoaded(); }

  static std::vector<std::uint32_t> Draw(render_test::HeadlessFrame& frame, const Model& m,
                                         const std::vector<Rect>& areas, std::uint64_t key) {
    std::vector<iplug::igraphics::IRECT> damage;
    for (const Rect& r : areas) damage.emplace_back(r.x, r.y, r.right(), r.bottom());
    frame.model() = m;
    frame.SetDamage(std::move(damage));
    frame.SetStaticKey(key);
    ForgetUploads(frame.resources());
    frame.Draw();
    return frame.Pixels();
  }
  // The model drawn whole, plainly.
  std::vector<std::uint32_t> Plain(const Model& m) { return Draw(plain, m, {}, 0); }
  // The model drawn whole by the fast paths, with the static layer kept under `key`.
  std::vector<std::uint32_t> Whole(const Model& m, std::uint64_t key) {
    return Draw(whole, m, {}, key);
  }
  // The damaged window starts from `m` drawn whole.
  void Start(const Model& m, std::uint64_t key) { Draw(damaged, m, {}, key); }
  // `after` drawn over the window's picture in `areas` only.
  std::vector<std::uint32_t> ByDamage(const Model& after, const std::vector<Rect>& areas,
                                      std::uint64_t key) {
    return Draw(damaged, after, areas, key);
  }

  bool parsed = false;
  render_test::HeadlessFrame whole;
  render_test::HeadlessFrame damaged;
  render_test::HeadlessFrame plain;
  Model model;
  GonioGlowImage glow;
  AnalysisDemo demo;
  spectrum::SpectrumDisplay display;
};

// One change of the model: the model after it, and what it was.
struct Variant {
  Model model;
  std::string what;
};

// Each field of the record that is field `index` of the model, changed alone: one drawer may read
// a field of a record that is keyed for another.
void VariantsOfNestedRecord(const Model& base, std::size_t index, std::vector<Variant>& variants) {
  Model probe = base;
  std::size_t at = 0;
  record_fields::ForEachField(probe, [&](auto& field) {
    using T = std::remove_cvref_t<decltype(field)>;
    if (at++ != index) return;
    if constexpr (std::is_aggregate_v<T> && !std::is_same_v<T, Rgb> && !requires { field.begin(); }) {
      for (std::size_t j = 0; j < record_fields::FieldCount<T>(); ++j) {
        Variant v{base, "model field " + std::to_string(index) + "." + std::to_string(j)};
        std::size_t again = 0;
        bool changed = false;
        record_fields::ForEachField(v.model, [&](auto& same) {
          if constexpr (std::is_same_v<std::remove_cvref_t<decltype(same)>, T>) {
            if (again == index) changed = PerturbField(same, j);
          }
          ++again;
        });
        if (changed) variants.push_back(std::move(v));
      }
    }
  });
}

// The looks under which the fields are read: the default styles with the pointer over the
// spectrum, then the other style of each module that reads other fields in it with the pointer
// over the phase plot (both plots show a readout at the pointer).
// The surround module shows a stereo pair from the level meter's readings when no surround
// channels are measured.
enum class Look { Defaults, OtherStyles, StereoPair };

void ApplyLook(Model& m, Look look) {
  const auto pointAt = [&m](const Rect& plot, HitKind kind, ModuleKind module) {
    m.mouseX = plot.x + plot.w * 0.37f;
    m.mouseY = plot.y + plot.h * 0.42f;
    m.hover.kind = kind;
    m.hoverModule = module;
    m.plotHover = true;
  };
  if (look != Look::OtherStyles) {
    if (look == Look::StereoPair) m.meters.channels = 0;
    pointAt(ComputeLayout(m).spectrumPlot, HitKind::SpectrumPlot, ModuleKind::Spectrum);
    return;
  }
  m.params[kGoniometerStyle] = 0;
  m.params[kGoniometerZoom] = 0;
  m.params[kPhaseCorrelationDisplay] = 1;
  m.params[kPhaseCorrelationLowestHold] = 1;
  m.params[kPhaseCorrelationHistory] = 2;
  m.params[kSpectrumAverage] = 2;
  m.params[kPeakHold] = 0;
  m.params[kStereoSpectrumStyle] = 0;
  m.params[kVuStyle] = 1;
  m.params[kSpectrogramDirection] = 1;
  pointAt(ComputeLayout(m).phasePlot, HitKind::PhasePlot, ModuleKind::Phase);
}

// What a record's own rules change along with a field. The spectrogram counts every change of
// its columns (levels, offsets, pixels and the turned copy) in its versions, as WriteColumn and
// the recolouring do; the keys rely on that instead of hashing megabytes of columns.
template <typename R>
void Along(R&, const R&) {}
void Along(SpectrogramImage& changed, const SpectrogramImage& was) {
  if (changed.levels != was.levels || changed.columnOffset != was.columnOffset ||
      changed.pixels != was.pixels || changed.turned != was.turned) {
    ++changed.version;
    for (std::uint64_t& v : changed.stripVersion) v = changed.version;
  }
}

// Every field of the model and of each record it points at, changed alone.
template <typename R>
void VariantsOfRecord(const Model& base, const R& record, const char* name,
                      void (*link)(Model&, const R*), std::vector<std::unique_ptr<R>>& kept,
                      std::vector<Variant>& out) {
  constexpr std::size_t n = record_fields::FieldCount<R>();
  for (std::size_t i = 0; i < n; ++i) {
    auto copy = std::make_unique<R>(record);
    if (!PerturbField(*copy, i)) continue;
    Along(*copy, record);
    Variant v{base, std::string(name) + " field " + std::to_string(i)};
    link(v.model, copy.get());
    kept.push_back(std::move(copy));
    out.push_back(std::move(v));
  }
}

TEST(FrameKeys, EveryFieldADrawerReadsChangesItsModulesKey) {
  Window w;
  ASSERT_TRUE(w.parsed);
  ASSERT_TRUE(w.FontsLoaded());
  for (const Look look : {Look::Defaults, Look::OtherStyles, Look::StereoPair}) {
    Model base = w.model;
    ApplyLook(base, look);
    const std::string lookName = "look " + std::to_string(static_cast<int>(look));
    // The readers fill the picture caches from the model before drawing, as the view does.
    FillPhaseHistory(w.demo.history, w.demo.phase, base.colours);

    std::vector<Variant> variants;
    {
      constexpr std::size_t n = record_fields::FieldCount<Model>();
      for (std::size_t i = 0; i < n; ++i) {
        Variant v{base, "model field " + std::to_string(i)};
        if (PerturbField(v.model, i)) variants.push_back(std::move(v));
        VariantsOfNestedRecord(base, i, variants);
      }
    }
    std::vector<std::unique_ptr<spectrum::SpectrumDisplay>> displays;
    std::vector<std::unique_ptr<SpectrogramImage>> spectrograms;
    std::vector<std::unique_ptr<StereoCloudImage>> clouds;
    std::vector<std::unique_ptr<GonioGlowImage>> glows;
    std::vector<std::unique_ptr<spectrum::PhaseMeter>> phases;
    std::vector<std::unique_ptr<PhaseHistoryImage>> histories;
    VariantsOfRecord<spectrum::SpectrumDisplay>(
        base, *base.spectrum, "spectrum display",
        [](Model& m, const spectrum::SpectrumDisplay* d) { m.spectrum = d; }, displays, variants);
    VariantsOfRecord<SpectrogramImage>(
        base, *base.spectrogramImage, "spectrogram image",
        [](Model& m, const SpectrogramImage* d) { m.spectrogramImage = d; }, spectrograms,
        variants);
    VariantsOfRecord<StereoCloudImage>(
        base, *base.stereoCloudImage, "stereo cloud image",
        [](Model& m, const StereoCloudImage* d) { m.stereoCloudImage = d; }, clouds, variants);
    VariantsOfRecord<GonioGlowImage>(
        base, *base.gonioGlowImage, "goniometer glow image",
        [](Model& m, const GonioGlowImage* d) { m.gonioGlowImage = d; }, glows, variants);
    VariantsOfRecord<spectrum::PhaseMeter>(
        base, *base.phase, "phase meter",
        [](Model& m, const spectrum::PhaseMeter* d) { m.phase = d; }, phases, variants);
    VariantsOfRecord<PhaseHistoryImage>(
        base, *base.phaseHistoryImage, "phase history image",
        [](Model& m, const PhaseHistoryImage* d) { m.phaseHistoryImage = d; }, histories, variants);

    const Layout layout = ComputeLayout(base);
    const FrameKeys before = KeysOf(base, layout, 1.f);
    const std::vector<std::uint32_t> plainBefore = w.Plain(base);
    w.Start(base, before.statics);
    int modulesChanged = 0;
    for (const Variant& v : variants) {
      const Layout after = ComputeLayout(v.model);
      const FrameKeys keys = KeysOf(v.model, after, 1.f);
      std::vector<Rect> areas;
      // A change of the window as a whole is drawn whole: nothing can stay stale.
      if (!DamageOf(before, keys, after, areas)) continue;
      const std::vector<std::uint32_t> plainAfter = w.Plain(v.model);
      for (const PlacedModule& placed : after.modules) {
        const ModuleKind k = placed.module;
        // Keyed as drawn, the module is drawn again only when that key changed too, or a
        // picture it hands over as an image, which its own key holds apart from its shapes (a
        // variant that changed one left the shapes' key as it was).
        const std::optional<std::uint64_t> drawn = DrawnKeyOf(v.model, after, k);
        const bool pictureChanged =
            keys.shapes[k] == before.shapes[k] && keys.module[k] != before.module[k];
        if (drawn && drawn == DrawnKeyOf(base, layout, k) && keys.menu == before.menu &&
            !pictureChanged) {
          EXPECT_TRUE(SameIn(plainBefore, plainAfter, kWidth, placed.rect, {}))
              << lookName << ": " << v.what << " changes the drawing of module " << placed.module
              << " but not its key as drawn";
        }
        if (keys.module[k] != before.module[k]) continue;
        // A menu drawn over the module is redrawn by its own area.
        EXPECT_TRUE(SameIn(plainBefore, plainAfter, kWidth, placed.rect, areas))
            << lookName << ": " << v.what << " changes the drawing of module " << placed.module
            << " but not its key";
      }
      if (areas.empty()) continue;
      ++modulesChanged;
      const std::vector<std::uint32_t> damaged = w.ByDamage(v.model, areas, keys.statics);
      const std::vector<std::uint32_t> whole = w.Whole(v.model, keys.statics);
      std::size_t apart = 0;
      for (std::size_t i = 0; i < whole.size(); ++i) {
        for (int c = 0; c < 4; ++c) {
          if (std::abs(nanovg_test::Channel(whole[i], c) - nanovg_test::Channel(damaged[i], c)) >
              1) {
            ++apart;
            break;
          }
        }
      }
      EXPECT_EQ(apart, 0u) << lookName << ": " << v.what << " drawn by damage";
      // Back to the unchanged model, again by damage.
      w.ByDamage(base, areas, before.statics);
    }
    // The table reached the modules' readings, not only the window's settings.
    EXPECT_GT(modulesChanged, 30) << lookName;
  }
}

// A picture a module hands over as an image changes its key but not the key of what its shapes
// and text are drawn from, and is drawn again within its own area; a reading changes both keys,
// and the whole module is drawn again.
TEST(FrameKeys, APictureAloneLeavesTheShapesKey) {
  Window w;
  ASSERT_TRUE(w.parsed);
  Model m = w.model;
  const Layout layout = ComputeLayout(m);
  const FrameKeys before = KeysOf(m, layout, 1.f);
  GonioGlowImage glow = w.glow;
  ASSERT_FALSE(glow.pixels.empty());
  glow.pixels[glow.pixels.size() / 2] ^= 0x40;
  m.gonioGlowImage = &glow;
  const FrameKeys picture = KeysOf(m, layout, 1.f);
  EXPECT_NE(picture.module[ModuleKind::Goniometer], before.module[ModuleKind::Goniometer]);
  EXPECT_EQ(picture.shapes, before.shapes);
  // The picture fills the plot alone: the readouts beside it are not drawn again.
  const Rect module = layout.moduleRect[ModuleKind::Goniometer];
  const Rect plot = StereoGeometry(module).gonio.plot;
  std::vector<Rect> areas;
  ASSERT_TRUE(DamageOf(before, picture, layout, areas));
  ASSERT_EQ(areas.size(), 1u);
  EXPECT_EQ(std::tie(areas[0].x, areas[0].y, areas[0].w, areas[0].h),
            std::tie(plot.x, plot.y, plot.w, plot.h));
  m.meters.balance += 0.25;
  const FrameKeys reading = KeysOf(m, layout, 1.f);
  EXPECT_NE(reading.shapes[ModuleKind::Goniometer], picture.shapes[ModuleKind::Goniometer]);
  areas.clear();
  ASSERT_TRUE(DamageOf(picture, reading, layout, areas));
  ASSERT_EQ(areas.size(), 1u);
  EXPECT_EQ(std::tie(areas[0].x, areas[0].y, areas[0].w, areas[0].h),
            std::tie(module.x, module.y, module.w, module.h));
}

// Every y the spectrum's curves are drawn at, one curve after the other.
std::vector<float> DrawnYs(const SpectrumCurves& c) {
  std::vector<float> ys;
  for (const CurvePoints* points : {&c.curve[0], &c.curve[1], &c.peak, &c.average}) {
    for (const CurvePoint& p : *points) ys.push_back(p.y);
  }
  return ys;
}

// The spectrum keyed as drawn: levels beyond the scale, which its axis clamps, may move without
// changing the key (their last bits do on a steady tone); a level moving its curve's point by the
// smallest step the point takes changes it.
TEST(FrameKeys, TheSpectrumKeyedAsDrawnFollowsItsPointsAlone) {
  Window w;
  ASSERT_TRUE(w.parsed);
  Model m = w.model;
  m.params[kPeakHold] = 1;
  m.params[kSpectrumAverage] = 2;
  const Layout layout = ComputeLayout(m);
  spectrum::SpectrumDisplay display = w.display;
  // The top octave far below the scale, as the columns beyond a tone are.
  const double floor = SpectrumAxis(m, layout).minDb;
  for (std::vector<float>& levels : display.curve) {
    std::fill(levels.end() - static_cast<std::ptrdiff_t>(levels.size() / 10), levels.end(),
              static_cast<float>(floor - 40));
  }
  display.peak = display.curve[0];
  display.average = display.curve[0];
  m.spectrum = &display;
  const std::optional<std::uint64_t> drawn = DrawnKeyOf(m, layout, ModuleKind::Spectrum);
  ASSERT_TRUE(drawn.has_value());
  EXPECT_FALSE(DrawnKeyOf(m, layout, ModuleKind::Level).has_value());
  const std::uint64_t exact = KeysOf(m, layout, 1.f).module[ModuleKind::Spectrum];

  // Below the scale: the points stay.
  spectrum::SpectrumDisplay quiet = display;
  int below = 0;
  for (std::vector<float>* levels : {&quiet.curve[0], &quiet.curve[1], &quiet.peak}) {
    for (float& v : *levels) {
      if (v < floor - 1) {
        v = std::nextafter(v, -1000.0f);
        ++below;
      }
    }
  }
  ASSERT_GT(below, 0);
  m.spectrum = &quiet;
  EXPECT_NE(KeysOf(m, layout, 1.f).module[ModuleKind::Spectrum], exact);
  EXPECT_EQ(DrawnKeyOf(m, layout, ModuleKind::Spectrum), drawn);

  // Each curve's loudest column, moved by as little as moves its point.
  m.spectrum = &display;
  const std::vector<float> before = DrawnYs(SpectrumCurvesOf(m, layout));
  using Levels = std::vector<float>;
  const auto first = [](spectrum::SpectrumDisplay& d) -> Levels& { return d.curve[0]; };
  const auto peak = [](spectrum::SpectrumDisplay& d) -> Levels& { return d.peak; };
  const auto average = [](spectrum::SpectrumDisplay& d) -> Levels& { return d.average; };
  for (Levels& (*field)(spectrum::SpectrumDisplay&) : {+first, +peak, +average}) {
    spectrum::SpectrumDisplay moved = display;
    Levels& levels = field(moved);
    float& loudest = *std::max_element(levels.begin(), levels.end());
    m.spectrum = &moved;
    int steps = 0;
    for (; steps < 64 && DrawnYs(SpectrumCurvesOf(m, layout)) == before; ++steps) {
      loudest = std::nextafter(loudest, 1000.0f);
    }
    ASSERT_LT(steps, 64);
    EXPECT_NE(DrawnKeyOf(m, layout, ModuleKind::Spectrum), drawn) << steps << " steps";
  }
}

// The goniometer keyed as drawn: its correlation, balance and automatic zoom may move in their
// last bits (a steady tone's do) without changing that key or a pixel of its drawing; a move
// that changes a readout's text, a marker's place or a colour changes the key, and in the classic
// look, whose traces are drawn at the zoom, so does any move of the zoom.
TEST(FrameKeys, TheGoniometerKeyedAsDrawnFollowsWhatItShows) {
  Window w;
  ASSERT_TRUE(w.parsed);
  ASSERT_TRUE(w.FontsLoaded());
  Model m = w.model;
  m.params[kGoniometerZoom] = static_cast<double>(GoniometerZoom::Auto);
  MeterData& meters = m.meters;
  meters.correlation = 0.62;
  meters.correlationValid = true;
  meters.balance = 0.13;
  meters.balanceDb = 2.26;
  meters.balanceValid = true;
  meters.gonioGain = 3.38f;
  const Layout layout = ComputeLayout(m);
  const ModuleKind kind = ModuleKind::Goniometer;
  const Rect rect = layout.moduleRect[kind];
  const std::optional<std::uint64_t> drawn = DrawnKeyOf(m, layout, kind);
  ASSERT_TRUE(drawn.has_value());
  const std::uint64_t shapes = KeysOf(m, layout, 1.f).shapes[kind];
  const std::vector<std::uint32_t> plain = w.Plain(m);

  Model nudged = m;
  nudged.meters.correlation = std::nextafter(meters.correlation, 2.0);
  nudged.meters.balance = std::nextafter(meters.balance, -2.0);
  nudged.meters.balanceDb = std::nextafter(meters.balanceDb, 99.0);
  nudged.meters.gonioGain = std::nextafter(meters.gonioGain, 64.0f);
  EXPECT_NE(KeysOf(nudged, layout, 1.f).shapes[kind], shapes);
  EXPECT_EQ(DrawnKeyOf(nudged, layout, kind), drawn);
  EXPECT_TRUE(SameIn(plain, w.Plain(nudged), kWidth, rect, {}));

  struct Move {
    const char* what;
    void (*apply)(MeterData&);
  };
  const Move moves[] = {
      {"the correlation's marker", [](MeterData& d) { d.correlation += 0.002; }},
      {"the correlation's text and colour", [](MeterData& d) { d.correlation = -0.62; }},
      {"no correlation", [](MeterData& d) { d.correlationValid = false; }},
      {"the balance's marker", [](MeterData& d) { d.balance += 0.002; }},
      {"the balance's text", [](MeterData& d) { d.balanceDb = 2.36; }},
      {"no balance", [](MeterData& d) { d.balanceValid = false; }},
      {"the zoom's text", [](MeterData& d) { d.gonioGain = 3.46f; }},
  };
  for (const Move& move : moves) {
    Model moved = m;
    move.apply(moved.meters);
    EXPECT_NE(DrawnKeyOf(moved, layout, kind), drawn) << move.what;
    EXPECT_FALSE(SameIn(plain, w.Plain(moved), kWidth, rect, {})) << move.what;
  }

  Model classic = m;
  classic.params[kGoniometerStyle] = 0;
  Model classicNudged = classic;
  classicNudged.meters.gonioGain = nudged.meters.gonioGain;
  EXPECT_NE(DrawnKeyOf(classicNudged, layout, kind), DrawnKeyOf(classic, layout, kind));
}

// Every field of the model changed alone and drawn whole with the static parts' pictures kept
// under StaticKeyOf, after the unchanged model took them: a field the static parts read but their
// key leaves out would leave a stale picture, unlike the same model drawn with nothing kept.
TEST(FrameKeys, EveryFieldTheStaticPartsReadChangesTheirKey) {
  Window w;
  ASSERT_TRUE(w.parsed);
  ASSERT_TRUE(w.FontsLoaded());
  // The pointer over the window's settings button and over a menu's tab too: the static parts
  // must not show it.
  const Layout layout = ComputeLayout(w.model);
  Model overButton = w.model;
  overButton.hover.kind = HitKind::StatusButton;
  overButton.mouseX = layout.statusButton.x;
  overButton.mouseY = layout.statusButton.y;
  Model overTab = w.model;
  overTab.hover.kind = HitKind::AddTab;
  overTab.addMenuOpen = true;
  overTab.mouseX = layout.addTab.x + 4;
  overTab.mouseY = layout.addTab.y + 4;
  Model overPlot = w.model;
  ApplyLook(overPlot, Look::Defaults);
  int keptPictures = 0;
  for (const Model& base : {overPlot, overButton, overTab}) {
    const std::uint64_t baseKey = StaticKeyOf(base, 1.f);
    constexpr std::size_t n = record_fields::FieldCount<Model>();
    for (std::size_t i = 0; i < n; ++i) {
      Model changed = base;
      if (!PerturbField(changed, i)) continue;
      const std::uint64_t key = StaticKeyOf(changed, 1.f);
      w.Whole(base, baseKey);
      const std::vector<std::uint32_t> kept = w.Whole(changed, key);
      const std::vector<std::uint32_t> fresh = Window::Draw(w.damaged, changed, {}, 0);
      std::size_t apart = 0, first = 0;
      for (std::size_t p = 0; p < fresh.size(); ++p) {
        for (int c = 0; c < 4; ++c) {
          if (std::abs(nanovg_test::Channel(fresh[p], c) - nanovg_test::Channel(kept[p], c)) > 1) {
            if (apart++ == 0) first = p;
            break;
          }
        }
      }
      EXPECT_EQ(apart, 0u) << "pointer " << static_cast<int>(base.hover.kind) << ": model field "
                           << i << " with the static parts kept, first at " << first % kWidth << ","
                           << first / kWidth << " " << std::hex << fresh[first] << " "
                           << kept[first] << std::dec;
      keptPictures += key == baseKey ? 1 : 0;
    }
  }
  // Most fields are no static input: their changes kept the pictures.
  EXPECT_GT(keptPictures, 60);
}

}  // namespace
}  // namespace spectrum_ui
