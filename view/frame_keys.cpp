#include "view/frame_keys.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/phase_meter.h"
#include "engine/spectrum_display.h"
#include "render/frame.h"
#include "render/gonio_glow_image.h"
#include "render/phase_history_image.h"
#include "render/spectrogram_image.h"
#include "render/spectrum_module.h"
#include "render/stereo_cloud_image.h"
#include "render/stereo_module.h"
#include "render/top_bar.h"
#include "support/record_fields.h"

namespace spectrum_ui {
namespace {

// Which module kinds draw a field of a record, and under which condition of their settings.
enum class When { Always, ClassicGoniometer, SpectrumAverage, SpectrumPeakHold, PhaseBars };

bool Holds(When when, const Model& m) {
  switch (when) {
    case When::Always:
      return true;
    case When::ClassicGoniometer:
      return ParamChoice<kGoniometerStyle>(m) != TraceStyle::Glow;
    case When::SpectrumAverage:
      return ParamChoice<kSpectrumAverage>(m) > SpectrumAverage::Off;
    case When::SpectrumPeakHold:
      return SwitchOn(m, kPeakHold);
    case When::PhaseBars:
      return ParamChoice<kPhaseCorrelationDisplay>(m) == PhaseCorrelationDisplay::Bars;
  }
  return true;
}

using Kinds = std::uint16_t;
constexpr Kinds Of(ModuleKind kind) { return static_cast<Kinds>(1u << KindNumber(kind)); }
constexpr Kinds kNone = 0;
constexpr Kinds kSpectrum = Of(ModuleKind::Spectrum);
constexpr Kinds kLoudness = Of(ModuleKind::Loudness);
constexpr Kinds kVu = Of(ModuleKind::Vu);
constexpr Kinds kLevel = Of(ModuleKind::Level);
constexpr Kinds kGoniometer = Of(ModuleKind::Goniometer);
constexpr Kinds kScope = Of(ModuleKind::Scope);
constexpr Kinds kSpectrogram = Of(ModuleKind::Spectrogram);
constexpr Kinds kStereoSpectrum = Of(ModuleKind::StereoSpectrum);
constexpr Kinds kSurround = Of(ModuleKind::Surround);
constexpr Kinds kPhase = Of(ModuleKind::Phase);

// The kinds whose drawers turn readings into what they draw through one function that the key of
// what the module draws (DrawnKeyOf) takes instead: the spectrum's curve points
// (SpectrumCurvesOf) and the goniometer's readouts (StereoReadoutsOf).
constexpr Kinds kKeyedAsDrawn = Kinds(kSpectrum | kGoniometer);

// A field of record R with the kinds whose drawers read it (none: the record's working state,
// which no drawing reads), and those of them that read it only as drawn: through what that
// function makes of it, which stands for the field in the key of what the module draws.
template <typename R, typename T>
struct Use {
  T R::*field;
  Kinds kinds;
  When when = When::Always;
  Kinds asDrawn = kNone;
};

// Every field of a record, each once: the compiler counts the record's fields, so a field added
// to it and not given its readers here stops the build.
template <typename R, typename... T>
constexpr std::tuple<Use<R, T>...> Uses(Use<R, T>... uses) {
  return {uses...};
}

template <typename A, typename B>
constexpr bool Distinct(const A& a, const B& b) {
  if constexpr (std::is_same_v<decltype(a.field), decltype(b.field)>) {
    return a.field != b.field;
  } else {
    return true;
  }
}

template <typename U>
constexpr bool DrawnWithinKinds(const U& use) {
  if constexpr (requires { use.asDrawn; }) {
    return (use.asDrawn & ~use.kinds) == 0;
  } else {
    return true;
  }
}

// Every field of a record once, and read as drawn only by kinds that read it.
template <typename R, typename Table>
constexpr bool EveryFieldOnce(const Table& table) {
  constexpr std::size_t n = std::tuple_size_v<Table>;
  if (n != record_fields::FieldCount<R>()) return false;
  return std::apply(
      [](const auto&... uses) {
        if (!(DrawnWithinKinds(uses) && ...)) return false;
        bool distinct = true;
        const auto against = [&distinct](const auto& one, const auto&... all) {
          int same = 0;
          ((same += Distinct(one, all) ? 0 : 1), ...);
          distinct = distinct && same == 1;
        };
        (against(uses, uses...), ...);
        return distinct;
      },
      table);
}

constexpr auto kMeterUses =
    // The surround module shows a stereo pair by the level meter's own readings.
    Uses(Use{&MeterData::peak, Kinds(kLevel | kSurround)},
         Use{&MeterData::rms, Kinds(kLevel | kSurround)}, Use{&MeterData::peakMax, kLevel},
         Use{&MeterData::truePeak, Kinds(kLevel | kSurround)},
         Use{&MeterData::hold, kLevel}, Use{&MeterData::crest, kLevel},
         // The goniometer shows the correlation, balance and zoom by its readouts' texts and
         // markers.
         Use{&MeterData::correlation, Kinds(kGoniometer | kPhase | kSurround), When::Always,
             kGoniometer},
         Use{&MeterData::correlationValid, Kinds(kGoniometer | kPhase | kSurround), When::Always,
             kGoniometer},
         Use{&MeterData::scopeL, kScope}, Use{&MeterData::scopeR, kScope},
         // The glow look draws its picture, made from the frames, not the frames.
         Use{&MeterData::gonioFrames, kGoniometer, When::ClassicGoniometer},
         Use{&MeterData::gonioGain, kGoniometer, When::Always, kGoniometer},
         Use{&MeterData::balance, kGoniometer, When::Always, kGoniometer},
         Use{&MeterData::balanceDb, kGoniometer, When::Always, kGoniometer},
         Use{&MeterData::balanceValid, kGoniometer, When::Always, kGoniometer},
         Use{&MeterData::scopeGain, kScope}, Use{&MeterData::format, kSurround},
         Use{&MeterData::channels, kSurround}, Use{&MeterData::chPeak, kSurround},
         Use{&MeterData::chRms, kSurround}, Use{&MeterData::chTruePeak, kSurround},
         Use{&MeterData::pairCorrelation, kSurround}, Use{&MeterData::pairValid, kSurround});
static_assert(EveryFieldOnce<MeterData>(kMeterUses));

using spectrum::SpectrumDisplay;
constexpr auto kSpectrumUses =
    Uses(Use{&SpectrumDisplay::curve, kSpectrum, When::Always, kSpectrum},
         Use{&SpectrumDisplay::level, kNone},
         Use{&SpectrumDisplay::peak, kSpectrum, When::SpectrumPeakHold, kSpectrum},
         Use{&SpectrumDisplay::average, kSpectrum, When::SpectrumAverage, kSpectrum},
         Use{&SpectrumDisplay::averagePower, kNone}, Use{&SpectrumDisplay::holdTime, kNone},
         Use{&SpectrumDisplay::prefix, kNone}, Use{&SpectrumDisplay::centreHz, kNone},
         Use{&SpectrumDisplay::edgeHz, kNone}, Use{&SpectrumDisplay::centreOctaves, kNone},
         Use{&SpectrumDisplay::columnAxis, kNone}, Use{&SpectrumDisplay::reference, kSpectrum},
         Use{&SpectrumDisplay::channel, kNone}, Use{&SpectrumDisplay::smoothing, kNone},
         Use{&SpectrumDisplay::fftSize, kNone});
static_assert(EveryFieldOnce<SpectrumDisplay>(kSpectrumUses));

// The kinds that read a field of `table` as drawn.
template <typename Table>
constexpr Kinds ReadAsDrawn(const Table& table) {
  return std::apply([](const auto&... uses) { return Kinds((0 | ... | uses.asDrawn)); }, table);
}

// The picture, not the two energy layers it is made from.
constexpr auto kGlowUses =
    Uses(Use{&GonioGlowImage::size, kGoniometer}, Use{&GonioGlowImage::trace, kNone},
         Use{&GonioGlowImage::hot, kNone}, Use{&GonioGlowImage::pixels, kGoniometer},
         Use{&GonioGlowImage::colourA, kNone}, Use{&GonioGlowImage::colourB, kNone},
         Use{&GonioGlowImage::blurLevel, kNone}, Use{&GonioGlowImage::meanSquare, kNone},
         Use{&GonioGlowImage::blank, kNone}, Use{&GonioGlowImage::lit, kNone},
         Use{&GonioGlowImage::shown, kNone}, Use{&GonioGlowImage::shape, kGoniometer});
static_assert(EveryFieldOnce<GonioGlowImage>(kGlowUses));

// The picture, not the layers it is made from nor its count of rebuilds (which changes with
// every frame's decay, also when no pixel does).
constexpr auto kCloudUses = Uses(
    Use{&StereoCloudImage::width, kStereoSpectrum}, Use{&StereoCloudImage::height, kStereoSpectrum},
    Use{&StereoCloudImage::intensity, kNone}, Use{&StereoCloudImage::pixels, kStereoSpectrum},
    Use{&StereoCloudImage::palette, kNone}, Use{&StereoCloudImage::glow, kStereoSpectrum},
    Use{&StereoCloudImage::glowA, kNone}, Use{&StereoCloudImage::glowB, kNone},
    Use{&StereoCloudImage::tint, kNone}, Use{&StereoCloudImage::glowLayer, kNone},
    Use{&StereoCloudImage::rowAverage, kNone}, Use{&StereoCloudImage::rowPosition, kNone},
    Use{&StereoCloudImage::randomState, kNone}, Use{&StereoCloudImage::thickness, kNone},
    Use{&StereoCloudImage::blurLevel, kNone}, Use{&StereoCloudImage::reference, kNone},
    Use{&StereoCloudImage::version, kNone}, Use{&StereoCloudImage::shape, kStereoSpectrum});
static_assert(EveryFieldOnce<StereoCloudImage>(kCloudUses));

// The columns (levels, offsets, pixels and the turned copy) are counted by `version`, which the
// image raises with every change of them; hashing megabytes of them at every tick would cost
// more than drawing.
constexpr auto kSpectrogramUses = Uses(
    Use{&SpectrogramImage::width, kSpectrogram}, Use{&SpectrogramImage::height, kSpectrogram},
    Use{&SpectrogramImage::writeColumn, kSpectrogram}, Use{&SpectrogramImage::levels, kNone},
    Use{&SpectrogramImage::columnOffset, kNone}, Use{&SpectrogramImage::pixels, kNone},
    Use{&SpectrogramImage::palette, kSpectrogram}, Use{&SpectrogramImage::tint, kSpectrogram},
    Use{&SpectrogramImage::floor, kSpectrogram}, Use{&SpectrogramImage::ceiling, kSpectrogram},
    Use{&SpectrogramImage::contrast, kSpectrogram}, Use{&SpectrogramImage::columnClock, kNone},
    Use{&SpectrogramImage::sameColumns, kNone}, Use{&SpectrogramImage::version, kSpectrogram},
    Use{&SpectrogramImage::stripVersion, kSpectrogram}, Use{&SpectrogramImage::shape, kSpectrogram},
    Use{&SpectrogramImage::keepTurned, kSpectrogram}, Use{&SpectrogramImage::turned, kNone});
static_assert(EveryFieldOnce<SpectrogramImage>(kSpectrogramUses));

// The history is drawn from its picture; the hold and row timers are the meter's own.
using spectrum::PhaseMeter;
constexpr auto kPhaseUses =
    Uses(Use{&PhaseMeter::cross, kPhase, When::PhaseBars},
         Use{&PhaseMeter::powerL, kPhase, When::PhaseBars},
         Use{&PhaseMeter::powerR, kPhase, When::PhaseBars}, Use{&PhaseMeter::correlation, kPhase},
         Use{&PhaseMeter::level, kPhase}, Use{&PhaseMeter::lowest, kPhase},
         Use{&PhaseMeter::holdTime, kNone}, Use{&PhaseMeter::maxLevel, kPhase},
         Use{&PhaseMeter::historyCorrelation, kNone}, Use{&PhaseMeter::historyLevel, kNone},
         Use{&PhaseMeter::row, kNone}, Use{&PhaseMeter::rows, kNone},
         Use{&PhaseMeter::rowTime, kNone}, Use{&PhaseMeter::primed, kPhase});
static_assert(EveryFieldOnce<PhaseMeter>(kPhaseUses));

constexpr auto kHistoryUses =
    Uses(Use{&PhaseHistoryImage::width, kPhase}, Use{&PhaseHistoryImage::height, kPhase},
         Use{&PhaseHistoryImage::pixels, kPhase});
static_assert(EveryFieldOnce<PhaseHistoryImage>(kHistoryUses));

// The sizes of a sequence of values, or of each of a sequence of sequences.
template <typename T>
requires requires(const T& values) {
  values.data();
  values.size();
}
void AddSizes(ValueHash& k, const T& values) {
  using Element = std::remove_cvref_t<decltype(*values.data())>;
  k.Add(values.size());
  if constexpr (requires(const Element& e) {
                  e.data();
                  e.size();
                }) {
    for (const Element& e : values) AddSizes(k, e);
  }
}

// Which values of a field read as drawn a key takes: all of them, or (as drawn) the sizes of a
// sequence alone, what the drawer makes of the values standing for the rest.
enum class Precision { Exact, AsDrawn };

// Adds the fields of `record` that a drawer of `kind` reads in the model's settings.
template <typename R, typename Table>
void AddRead(ValueHash& k, const Table& table, const R& record, ModuleKind kind, const Model& m,
             Precision precision = Precision::Exact) {
  std::apply(
      [&](const auto&... uses) {
        const auto one = [&](const auto& use) {
          // The links are followed by the tables of what they point at.
          if constexpr (!std::is_pointer_v<std::remove_cvref_t<decltype(record.*(use.field))>>) {
            if ((use.kinds & Of(kind)) == 0 || !Holds(use.when, m)) return;
            if ((use.asDrawn & Of(kind)) != 0 && precision == Precision::AsDrawn) {
              if constexpr (requires { AddSizes(k, record.*(use.field)); }) {
                AddSizes(k, record.*(use.field));
              }
              return;
            }
            k.Add(record.*(use.field));
          }
        };
        (one(uses), ...);
      },
      table);
}

// The model's fields that belong to the modules rather than to the window as a whole: the
// readings, the links to the display objects and caches (followed into the tables above), and
// the pointer (which belongs to the module under it where that module alone shows it). Every
// other field of the model is in the window's key.
constexpr auto kModelUses =
    Uses(Use{&Model::loudness, kLoudness}, Use{&Model::vuLevel, kVu}, Use{&Model::vuPeak, kVu},
         Use{&Model::vuNeedle, kVu}, Use{&Model::meters, kNone}, Use{&Model::spectrum, kNone},
         Use{&Model::spectrogramImage, kNone}, Use{&Model::stereoCloudImage, kNone},
         Use{&Model::gonioGlowImage, kNone}, Use{&Model::phase, kNone},
         Use{&Model::phaseHistoryImage, kNone}, Use{&Model::plotHover, kNone},
         Use{&Model::mouseX, kNone}, Use{&Model::mouseY, kNone}, Use{&Model::hover, kNone},
         Use{&Model::hoverModule, kNone}, Use{&Model::hoverHandle, kNone});

// Where each field of the model outside kModelUses shows: in the static parts (the window
// frame, the modules' panels and titles: everything drawn before the live marks, which the
// renderer keeps as pictures), elsewhere in the window, or in one of the top bar's menus and its
// tab alone. The compiler holds this table and kModelUses together against the model's fields, so
// a field added to the model must be placed here or there. A field wrongly left out of the static
// parts would leave their pictures stale; the frame key test draws every field's change through
// the kept pictures against the plain drawing.
enum class Shows { StaticParts, Window, AddMenu, PresetMenu };

template <typename T>
struct Place {
  T Model::*field;
  Shows shows;
};

constexpr auto kWindowPlaces = std::make_tuple(
    Place{&Model::width, Shows::StaticParts}, Place{&Model::height, Shows::StaticParts},
    // The window frame's settings button shows the page and the pointer: StaticKeyOf reads it.
    Place{&Model::settingsOpen, Shows::Window}, Place{&Model::settingsModule, Shows::Window},
    Place{&Model::params, Shows::StaticParts}, Place{&Model::sampleRate, Shows::StaticParts},
    Place{&Model::dropped, Shows::StaticParts}, Place{&Model::valid, Shows::StaticParts},
    Place{&Model::versionLabel, Shows::StaticParts}, Place{&Model::version, Shows::Window},
    Place{&Model::buildDate, Shows::Window}, Place{&Model::format, Shows::Window},
    Place{&Model::platform, Shows::Window}, Place{&Model::aboutOpen, Shows::Window},
    Place{&Model::settingsTab, Shows::Window}, Place{&Model::colourGroup, Shows::Window},
    Place{&Model::colours, Shows::StaticParts}, Place{&Model::colourSlot, Shows::Window},
    Place{&Model::pickerHue, Shows::Window}, Place{&Model::pickerSat, Shows::Window},
    Place{&Model::pickerValue, Shows::Window}, Place{&Model::layout, Shows::StaticParts},
    Place{&Model::movingModule, Shows::Window}, Place{&Model::dragX, Shows::Window},
    Place{&Model::dragY, Shows::Window}, Place{&Model::addMenuOpen, Shows::AddMenu},
    Place{&Model::presetMenuOpen, Shows::PresetMenu}, Place{&Model::presets, Shows::Window},
    Place{&Model::presetName, Shows::Window}, Place{&Model::colourPage, Shows::Window},
    Place{&Model::savedColours, Shows::Window}, Place{&Model::remote, Shows::Window},
    Place{&Model::audio, Shows::Window});
static_assert(EveryFieldOnce<Model>(std::tuple_cat(kModelUses, kWindowPlaces)));

// Adds the fields of the model placed where `pick` accepts.
template <typename Pick>
void AddPlaces(ValueHash& k, const Model& m, Pick pick) {
  std::apply(
      [&](const auto&... places) {
        const auto one = [&](const auto& place) {
          if (pick(place.shows)) k.Add(m.*(place.field));
        };
        (one(places), ...);
      },
      kWindowPlaces);
}

// The readings a drawer turns into shapes and text.
void AddValues(ValueHash& k, const Model& m, ModuleKind kind,
               Precision precision = Precision::Exact) {
  AddRead(k, kModelUses, m, kind, m, precision);
  AddRead(k, kMeterUses, m.meters, kind, m, precision);
  if (m.spectrum != nullptr) AddRead(k, kSpectrumUses, *m.spectrum, kind, m, precision);
  if (m.phase != nullptr) AddRead(k, kPhaseUses, *m.phase, kind, m, precision);
}

// What a drawer makes of its readings stands for the fields it reads as drawn: only the kinds
// whose key as drawn takes it may read one so.
static_assert((ReadAsDrawn(kModelUses) | ReadAsDrawn(kMeterUses) | ReadAsDrawn(kSpectrumUses) |
               ReadAsDrawn(kPhaseUses)) == kKeyedAsDrawn);

void AddPoints(ValueHash& k, const CurvePoints& points) {
  k.Add(points.size());
  k.Bytes(points.data(), points.size() * sizeof(CurvePoint));
}

// The picture caches a drawer hands to the context as images.
void AddPictures(ValueHash& k, const Model& m, ModuleKind kind) {
  if (m.gonioGlowImage != nullptr) AddRead(k, kGlowUses, *m.gonioGlowImage, kind, m);
  if (m.stereoCloudImage != nullptr) AddRead(k, kCloudUses, *m.stereoCloudImage, kind, m);
  if (m.spectrogramImage != nullptr) AddRead(k, kSpectrogramUses, *m.spectrogramImage, kind, m);
  if (m.phaseHistoryImage != nullptr) AddRead(k, kHistoryUses, *m.phaseHistoryImage, kind, m);
}

// Pointer kinds drawn inside the module under the pointer.
bool InsideModule(HitKind kind) {
  switch (kind) {
    case HitKind::None:
    case HitKind::SpectrumPlot:
    case HitKind::KeyboardButton:
    case HitKind::AverageButton:
    case HitKind::StereoSpectrumPlot:
    case HitKind::SpectrogramPlot:
    case HitKind::PhasePlot:
    case HitKind::LoudnessReset:
    case HitKind::LoudnessTarget:
    case HitKind::LoudnessTime:
    case HitKind::ModuleClose:
    case HitKind::ModuleGear:
    case HitKind::DragHandle:
    case HitKind::MeterReset:
      return true;
    default:
      return false;
  }
}

// Readouts follow the pointer over the plots; elsewhere only what is hovered counts.
bool FollowsPointer(HitKind kind) {
  return kind == HitKind::SpectrumPlot || kind == HitKind::StereoSpectrumPlot ||
         kind == HitKind::SpectrogramPlot || kind == HitKind::PhasePlot;
}

// The pointer belongs to the module under it only where that module alone shows it.
bool PointerInModule(const Model& m) { return m.hoverModule && InsideModule(m.hover.kind); }

void AddPointer(ValueHash& k, const Model& m) {
  k.Adds(m.hover, m.hoverModule, m.hoverHandle, m.plotHover);
  if (FollowsPointer(m.hover.kind) || !m.hoverModule || !InsideModule(m.hover.kind)) {
    k.Add(m.mouseX);
    k.Add(m.mouseY);
  }
}

// The menu whose tab or rows the pointer is over: there the pointer shows in that menu's drawing
// alone (the settings page, which covers the menus, keeps the pointer in the window's key).
std::optional<std::size_t> MenuUnderPointer(const Model& m) {
  if (m.settingsOpen) return std::nullopt;
  switch (m.hover.kind) {
    case HitKind::AddTab:
    case HitKind::AddMenuItem:
      return kAddMenu;
    case HitKind::PresetTab:
    case HitKind::PresetItem:
    case HitKind::PresetDelete:
    case HitKind::PresetSave:
      return kPresetMenu;
    case HitKind::MenuBody:
      if (m.addMenuOpen == m.presetMenuOpen) return std::nullopt;
      return m.addMenuOpen ? kAddMenu : kPresetMenu;
    default:
      return std::nullopt;
  }
}

// The module's own view of the pointer.
void AddModulePointer(ValueHash& k, const Model& m, ModuleKind kind) {
  k.Add(kind);
  const bool pointerInModule = PointerInModule(m);
  if (pointerInModule && m.hoverModule == kind) {
    AddPointer(k, m);
  } else {
    // A module's chrome shows the pointer over its rectangle, also under a menu.
    const bool under = !pointerInModule && m.hoverModule == kind;
    k.Adds(under, under && m.hoverHandle);
  }
}

struct Outside {
  std::uint64_t window = 0;
  std::array<std::uint64_t, kMenus> menu{};
};

Outside OutsideKeysOf(const Model& m, float pixelScale) {
  ValueHash g;
  g.Add(pixelScale);
  AddPlaces(g, m, [](Shows s) { return s == Shows::StaticParts || s == Shows::Window; });
  std::array<ValueHash, kMenus> menus;
  AddPlaces(menus[kAddMenu], m, [](Shows s) { return s == Shows::AddMenu; });
  AddPlaces(menus[kPresetMenu], m, [](Shows s) { return s == Shows::PresetMenu; });
  // A pointer over nothing that reacts draws nothing.
  if (!PointerInModule(m) && (m.hover.kind != HitKind::None || m.plotHover)) {
    if (const std::optional<std::size_t> menu = MenuUnderPointer(m)) {
      // The module under the menu shows in its own chrome: KeysOf gives it to the modules.
      menus[*menu].Adds(m.hover, m.plotHover, m.mouseX, m.mouseY);
    } else {
      AddPointer(g, m);
    }
  }
  // The settings page covers every module; its own state is all in the window's key.
  if (m.settingsOpen) {
    g.Add(m.mouseX);
    g.Add(m.mouseY);
    AddPointer(g, m);
  }
  Outside keys;
  keys.window = g.Value();
  for (std::size_t i = 0; i < kMenus; ++i) keys.menu[i] = menus[i].Value();
  return keys;
}

std::uint64_t GlobalOf(const Outside& keys) {
  ValueHash h;
  h.Adds(keys.window, keys.menu);
  return h.Value();
}

// What a menu and its tab may cover: the tab's outline and the menu's shadow.
Rect MenuArea(const Layout& layout, std::size_t menu) {
  const Rect& tab = menu == kAddMenu ? layout.addTab : layout.presetTab;
  const Rect reach = MenuReach(menu == kAddMenu ? layout.addMenu : layout.presetMenu);
  const float spill = 2;
  const float x0 = std::min(tab.x - spill, reach.x), y0 = std::min(tab.y - spill, reach.y);
  const float x1 = std::max(tab.right() + spill, reach.right());
  const float y1 = std::max(tab.bottom() + spill, reach.bottom());
  return Rect{x0, y0, x1 - x0, y1 - y0};
}

// Where a module draws the pictures it hands over as images, with whatever it draws over them:
// all that a change of those pictures alone can change. The goniometer's glow picture fills its
// plot, within the plot's scissor.
Rect PictureArea(const Layout& layout, ModuleKind kind) {
  if (kind == ModuleKind::Goniometer) {
    return StereoGeometry(layout.moduleRect[ModuleKind::Goniometer]).gonio.plot;
  }
  return layout.moduleRect[kind];
}

}  // namespace

// KeysOf with the shown values standing in for the values where given.
FrameKeys KeysOf(const Model& m, const Layout& layout, float pixelScale,
                 const PerKind<std::uint64_t>* shown);

std::uint64_t WindowKeyOf(const Model& m, float pixelScale) {
  return GlobalOf(OutsideKeysOf(m, pixelScale));
}

std::uint64_t StaticKeyOf(const Model& m, float pixelScale) {
  ValueHash k;
  k.Add(pixelScale);
  AddPlaces(k, m, [](Shows s) { return s == Shows::StaticParts; });
  const SettingsButton button = SettingsButtonOf(m);
  k.Adds(button.open, button.hovered);
  // 0 asks the renderer to keep nothing.
  return k.Value() != 0 ? k.Value() : 1;
}

FrameKeys KeysOf(const Model& m, const Layout& layout, float pixelScale) {
  return KeysOf(m, layout, pixelScale, nullptr);
}

FrameKeys KeysOf(const Model& m, const Layout& layout, float pixelScale,
                 const PerKind<std::uint64_t>& shown) {
  return KeysOf(m, layout, pixelScale, &shown);
}

FrameKeys KeysOf(const Model& m, const Layout& layout, float pixelScale,
                 const PerKind<std::uint64_t>* shown) {
  FrameKeys keys;
  // The layout is computed from the model alone, so the window's key covers it.
  const Outside outside = OutsideKeysOf(m, pixelScale);
  keys.global = GlobalOf(outside);
  keys.window = outside.window;
  keys.menu = outside.menu;
  keys.statics = StaticKeyOf(m, pixelScale);
  for (const PlacedModule& p : layout.modules) {
    ValueHash k;
    AddModulePointer(k, m, p.module);
    if (shown != nullptr) {
      k.Add((*shown)[p.module]);
    } else {
      AddValues(k, m, p.module);
    }
    keys.shapes[p.module] = k.Value();
    AddPictures(k, m, p.module);
    keys.module[p.module] = k.Value();
  }
  return keys;
}

std::optional<std::uint64_t> DrawnKeyOf(const Model& m, const Layout& layout, ModuleKind kind) {
  if ((kKeyedAsDrawn & Of(kind)) == 0) return std::nullopt;
  ValueHash k;
  AddModulePointer(k, m, kind);
  AddValues(k, m, kind, Precision::AsDrawn);
  if (kind == ModuleKind::Spectrum) {
    const SpectrumCurves curves = SpectrumCurvesOf(m, layout);
    k.Add(curves.count);
    for (const CurvePoints& points : curves.curve) AddPoints(k, points);
    AddPoints(k, curves.peak);
    AddPoints(k, curves.average);
  } else {
    k.Add(StereoReadoutsOf(m));
  }
  return k.Value();
}

std::uint64_t ReadingsKeyOf(const spectrum::Snapshot& snapshot) {
  ValueHash h;
  record_fields::ForEachField(snapshot, [&](const auto& field) {
    if (static_cast<const void*>(&field) != &snapshot.seconds) h.Add(field);
  });
  return h.Value();
}

bool DamageOf(const FrameKeys& drawn, const FrameKeys& now, const Layout& layout,
              std::vector<Rect>& areas) {
  if (now.window != drawn.window) return false;
  for (std::size_t menu = 0; menu < kMenus; ++menu) {
    if (now.menu[menu] != drawn.menu[menu]) areas.push_back(MenuArea(layout, menu));
  }
  for (const PlacedModule& placed : layout.modules) {
    if (now.module[placed.module] == drawn.module[placed.module]) continue;
    // A module draws within its rectangle alone: its neighbours' boxes stay apart from its own.
    // When its shapes and text stayed, only a picture it hands over as an image changed.
    areas.push_back(now.shapes[placed.module] == drawn.shapes[placed.module]
                        ? PictureArea(layout, placed.module)
                        : placed.rect);
  }
  return true;
}

}  // namespace spectrum_ui
