#pragma once
// The colours of module content: one plain record holding the global theme and palette, a
// palette per module kind, the skins, the vintage details and the surface light; the six
// built-in themes, the looks a module's colours page offers, the quick-colour swatches, and the
// text file "colours.cfg" that keeps the scheme between sessions.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "ui/module_kind.h"

namespace spectrum_ui {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};
static_assert(sizeof(Rgb) == 3, "palettes are arrays of three-byte colours");

constexpr Rgb Hex(std::uint32_t rrggbb) {
  return {static_cast<std::uint8_t>(rrggbb >> 16), static_cast<std::uint8_t>(rrggbb >> 8),
          static_cast<std::uint8_t>(rrggbb)};
}

// A colour as the colour picker holds it: hue, saturation and value, each 0..1.
struct Hsv {
  float h = 0, s = 0, v = 0;
};

// Each channel rounded to the nearest byte. h is taken as given in [0, 1], where 1 is the red of
// 0; callers first clamp or wrap what they hold.
Rgb HsvToRgb(float h, float s, float v);
// The hue of a grey, where it is undefined, reads 0.
Hsv RgbToHsv(Rgb c);

inline constexpr int kColourSlots = 25;
inline constexpr int kColourRows = 16;  // one per module kind; rows 10..15 are kept but unused
inline constexpr int kThemeCount = 6;
inline constexpr int kColourGroups = 5;
inline constexpr int kSlotsPerGroup = 5;
inline constexpr int kVintageDetails = 4;

using Palette = std::array<Rgb, kColourSlots>;

struct Theme {
  const char* name;
  Palette colours;
};

// Indexed by theme id: KELSARN, ICE, AMBER, MONO, CONTRAST, CLASSIC.
extern const std::array<Theme, kThemeCount> Themes;

inline constexpr std::array<std::int32_t, kVintageDetails> kVintageDefaults = {1, 1, 1, 0};

inline constexpr std::array<Rgb, 12> QuickColours = {
    Hex(0x3EE8F2), Hex(0xB2F8FC), Hex(0x60AAFF), Hex(0x9678FF), Hex(0xE66EFF), Hex(0xFF78AA),
    Hex(0xFF5C50), Hex(0xFFB74A), Hex(0xF0E442), Hex(0x82E66E), Hex(0x3CD2A0), Hex(0xE4E6EA)};

// Copied whole wherever it goes (the model, the view): it holds no pointers.
struct ColourScheme {
  ColourScheme();

  // Main thread. Puts theme t (limited to 0..5) into the global palette and every module row;
  // skins, vintage details and the surface light stay as they are.
  void ApplyTheme(int t);

  bool operator==(const ColourScheme&) const = default;

  std::int32_t theme = 0;
  Palette global{};
  std::array<Palette, kColourRows> module{};
  std::array<std::int8_t, kColourRows> moduleTheme{};
  std::int32_t skin = 0;  // 0 modern, 1 vintage; kept and edited, drawn by nothing yet
  std::array<std::int8_t, kColourRows> moduleSkin{};  // -1 follows `skin`
  std::array<std::int32_t, kVintageDetails> vintage = kVintageDefaults;
  bool surfaceLight = true;
};

// The 25 slots of one module row, handed to drawers instead of the whole scheme.
struct PaletteView {
  const Rgb* colours = nullptr;
  const Rgb& operator[](int slot) const { return colours[slot]; }
};

// The row of module kind `kind` (limited to 0..15).
PaletteView PaletteOf(const ColourScheme& scheme, int kind);
inline PaletteView PaletteOf(const ColourScheme& scheme, ModuleKind kind) {
  return PaletteOf(scheme, KindNumber(kind));
}

// File key and colours-page row label of a slot; empty outside 0..24.
std::string_view ColourKey(int slot);
std::string_view ColourRowLabel(int slot);

// The module kind whose colours page shows group g (limited to 0..4): spectrum, loudness, VU,
// spectrogram, phase correlation.
int ColourGroupKind(int group);

// The looks of a colours page, by the number its choice carries; 2 is none (the ICE theme has no
// look). Visible light colours a spectrum-shaped module by frequency, through the module's colour
// mode parameter rather than a theme; every other look stands for one theme.
enum class Look : int {
  Kelsarn = 0,
  VisibleLight = 1,
  Amber = 3,
  Mono = 4,
  Contrast = 5,
  Classic = 6
};
inline constexpr int kNoLook = -1;
constexpr int LookNumber(Look look) { return static_cast<int>(look); }

// Look names of the colours page; empty for a number that is no look.
std::string_view LookName(int look);
// The theme a look takes a module's palette from (visible light is over KELSARN's).
int LookTheme(int look);
// The look that stands for theme `theme` (limited to 0..kThemeCount-1); kNoLook for ICE.
int ThemeLook(int theme);
// The looks a module kind's colours page offers, in page order.
std::span<const int> ModuleLooks(ModuleKind kind);

// "vintage.wear", "vintage.glow", "vintage.lamp", "vintage.flicker"; empty outside 0..3.
std::string_view VintageDetailKey(int i);

// RRGGBB in upper-case hexadecimal, and its reader (exactly six hexadecimal digits, any case).
std::string FormatRgb(Rgb colour);
bool ParseRgb(std::string_view text, Rgb& colour);

// The text of "colours.cfg" and its reader; neither depends on the locale.
ColourScheme ParseColours(std::string_view text);
std::string SerializeColours(const ColourScheme& scheme);

// Main thread. The default scheme when the file cannot be read.
ColourScheme LoadColours(const std::string& path);
// Main thread. Replaces the file atomically; false (old file intact) when that fails or the path
// is empty.
bool SaveColours(const std::string& path, const ColourScheme& scheme);

// Main thread. The process-wide scheme, read from DefaultColourFile() on first use.
ColourScheme& SharedColours();
bool SaveSharedColours();

}  // namespace spectrum_ui
