/*
 * Holds the built-in colour themes and turns a colour scheme to and from the text of a colour
 * file. A scheme keeps a global palette, one palette per module row with the theme that row
 * started from, and skin and vintage settings. ParseColours starts from the first theme and reads
 * every line, then applies global colours, row themes and row colours in that order.
 * SerializeColours writes each row's theme plus only the colours that differ from it, so the two
 * round-trip. SharedColours loads the default file once, and SaveSharedColours writes it back.
 */
#include "ui/colour_scheme.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "support/app_files.h"
#include "support/own_files.h"
#include "ui/app_paths.h"
#include "ui/module_layout.h"
#include "ui/settings_text.h"

namespace spectrum_ui {

// Each theme lists one colour per slot, in the order kSlots names them. A new scheme takes the
// first theme.
const std::array<Theme, kThemeCount> Themes = {{
    {"KELSARN", {Hex(0x3EE8F2), Hex(0xB2F8FC), Hex(0xFFB74A), Hex(0x3EE8F2), Hex(0xFFFFFF),
                 Hex(0x3EE8F2), Hex(0xB2F8FC), Hex(0xFFB74A), Hex(0x78E68C), Hex(0xFF5A50),
                 Hex(0x3EE8F2), Hex(0xD6D8DC), Hex(0xFF5A50), Hex(0x1E2024), Hex(0xFF5A50),
                 Hex(0x1B4247), Hex(0x2C959C), Hex(0x3EE8F2), Hex(0xFFB74A), Hex(0xFFFAEC),
                 Hex(0x3EE8F2), Hex(0xFFB74A), Hex(0xFF5A50), Hex(0xE4E6EA), Hex(0xFFFFFF)}},
    {"ICE", {Hex(0x60AAFF), Hex(0xC4DEFF), Hex(0xFF78AA), Hex(0x78B4FF), Hex(0xC8DCFF),
             Hex(0x60AAFF), Hex(0xC4DEFF), Hex(0xFF78AA), Hex(0x78E68C), Hex(0xFF5C50),
             Hex(0xC4DEFF), Hex(0xC8DCFF), Hex(0xFF78AA), Hex(0x1A1E26), Hex(0xFF5C50),
             Hex(0x23344A), Hex(0x416FA4), Hex(0x60AAFF), Hex(0xFF78AA), Hex(0xFFFAEC),
             Hex(0x60AAFF), Hex(0xC4DEFF), Hex(0xFF78AA), Hex(0xFFFFFF), Hex(0xC8DCFF)}},
    {"AMBER", {Hex(0xFFB74A), Hex(0xFFE2A8), Hex(0xFF5C50), Hex(0xFFAA3C), Hex(0xFFECD2),
               Hex(0xFFB74A), Hex(0xFFE2A8), Hex(0x3EE8F2), Hex(0x78E68C), Hex(0xFF5C50),
               Hex(0xFFB74A), Hex(0xFFECD2), Hex(0xFF5C50), Hex(0x24201C), Hex(0xFF5C50),
               Hex(0x463722), Hex(0xA27736), Hex(0xFFB74A), Hex(0xFF5C50), Hex(0xFFFAEC),
               Hex(0xFFB74A), Hex(0xFFE2A8), Hex(0xFF5C50), Hex(0x3EE8F2), Hex(0xFFECD2)}},
    {"MONO", {Hex(0xE4E6EA), Hex(0x9699A0), Hex(0xFFB74A), Hex(0xD2D6DC), Hex(0xFFFFFF),
              Hex(0xE4E6EA), Hex(0x9699A0), Hex(0xFFB74A), Hex(0x78E68C), Hex(0xFF5C50),
              Hex(0xF0F1F3), Hex(0xC8CACE), Hex(0xFF5C50), Hex(0x1E1F21), Hex(0xFF5C50),
              Hex(0x404145), Hex(0x929397), Hex(0xE4E6EA), Hex(0xFFB74A), Hex(0xFFFAEC),
              Hex(0xE4E6EA), Hex(0x9699A0), Hex(0xFF5C50), Hex(0xFFB74A), Hex(0xFFFFFF)}},
    {"CONTRAST", {Hex(0x56B4E9), Hex(0xE69F00), Hex(0xF0E442), Hex(0x56B4E9), Hex(0xFFFFFF),
                  Hex(0x56B4E9), Hex(0xCC79A7), Hex(0xF0E442), Hex(0x009E73), Hex(0xD55E00),
                  Hex(0xF0E442), Hex(0xFFFFFF), Hex(0xD55E00), Hex(0x141414), Hex(0xD55E00),
                  Hex(0x203645), Hex(0x3B7597), Hex(0x56B4E9), Hex(0xF0E442), Hex(0xFFFAEC),
                  Hex(0x56B4E9), Hex(0xF0E442), Hex(0xD55E00), Hex(0xCC79A7), Hex(0xFFFFFF)}},
    {"CLASSIC", {Hex(0x50FF6E), Hex(0x6EFF96), Hex(0xFFD640), Hex(0x6EFF96), Hex(0x6EFF96),
                 Hex(0x50FF6E), Hex(0xBEFF46), Hex(0xFFD640), Hex(0x50FF6E), Hex(0xFF3E2E),
                 Hex(0x6EFF96), Hex(0xAAFFBE), Hex(0xFF3E2E), Hex(0x121814), Hex(0xFF3E2E),
                 Hex(0x1F472A), Hex(0x37A34C), Hex(0x50FF6E), Hex(0xFFD640), Hex(0xFFFAEC),
                 Hex(0x50FF6E), Hex(0xFFD640), Hex(0xFF3E2E), Hex(0xFF9628), Hex(0x6EFF96)}},
}};

namespace {

struct SlotName {
  std::string_view key, label;
};

// Indexed by slot number. Each entry pairs a slot's file key with its label, and the order must
// match every theme's colours.
constexpr std::array<SlotName, kColourSlots> kSlots = {{
    {"curve1", "L / Mid"},      {"curve2", "R / Side"},    {"hold", "Peak hold"},
    {"glow", "Glow"},           {"grid", "Grid"},          {"shortterm", "Short-term"},
    {"momentary", "Momentary"}, {"target", "Target"},      {"intarget", "In target"},
    {"over", "Too loud"},       {"needle", "Needle"},      {"vuscale", "Scale"},
    {"vured", "Red zone"},      {"vuface", "Face"},        {"vupeak", "Peak LED"},
    {"sgquiet", "Quiet"},       {"sgmiddle", "Middle"},    {"sgloud", "Loud"},
    {"sgpeak", "Peak"},         {"sgtop", "Hottest"},      {"phin", "In phase"},
    {"phwide", "Wide"},         {"phout", "Out of phase"}, {"phhold", "Lowest hold"},
    {"phgrid", "Grid"},
}};

// The file keys of the vintage details, in the order of the scheme's vintage array.
constexpr std::array<std::string_view, kVintageDetails> kVintageKeys = {
    "vintage.wear", "vintage.glow", "vintage.lamp", "vintage.flicker"};

// Out-of-range theme numbers read as the nearest one: 9 reads as the last theme, -1 as the first.
int ClampTheme(int t) { return std::clamp(t, 0, kThemeCount - 1); }

// The file's theme name must match exactly, case included; -1 when no theme has it.
int ThemeIndexOf(std::string_view name) {
  for (int t = 0; t < kThemeCount; ++t) {
    if (name == Themes[t].name) return t;
  }
  return -1;
}

int SlotIndexOf(std::string_view key) {
  for (int k = 0; k < kColourSlots; ++k) {
    if (key == kSlots[k].key) return k;
  }
  return -1;
}

// One or two decimal digits naming a module row 0..15, else -1.
int RowNumber(std::string_view text) {
  // For example, "07" gives 7, while "123" is refused before any digit is read.
  if (text.empty() || text.size() > 2) return -1;
  int row = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return -1;
    row = row * 10 + (c - '0');
  }
  return row < kColourRows ? row : -1;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

struct RowOverride {
  int row, slot;
  Rgb colour;
};

}  // namespace

// h, s and v run over 0..1. h*6 picks one of six sectors, and f is the position inside that
// sector. Example: h 0.5, s 1, v 1 gives sector 3, f 0, p 0 and q 1, so the result is (0, 255,
// 255). The modulo sends h 1.0 back to sector 0, the same colour as h 0.
Rgb HsvToRgb(float h, float s, float v) {
  const float hh = h * 6.f;
  const int i = static_cast<int>(hh) % 6;
  const float f = hh - std::floor(hh);
  const float p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
  float r = v, g = t, b = p;
  switch (i) {
    case 1:
      r = q, g = v, b = p;
      break;
    case 2:
      r = p, g = v, b = t;
      break;
    case 3:
      r = p, g = q, b = v;
      break;
    case 4:
      r = t, g = p, b = v;
      break;
    case 5:
      r = v, g = p, b = q;
      break;
    default:
      break;
  }
  // Each channel is clamped to 0..1 before rounding, so inputs out of range still give a valid
  // byte.
  const auto byte = [](float c) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(c, 0.f, 1.f) * 255.f));
  };
  return {byte(r), byte(g), byte(b)};
}

// The inverse of HsvToRgb, with h in 0..1. For (0, 255, 255), g and b tie at the top; hi == g is
// tested before blue, so hue = 2 + (1 - 0) / 1 = 3, and 3 / 6 = 0.5.
Hsv RgbToHsv(Rgb c) {
  const float r = c.r / 255.f, g = c.g / 255.f, b = c.b / 255.f;
  const float hi = std::max({r, g, b});
  const float lo = std::min({r, g, b});
  Hsv hsv;
  hsv.v = hi;
  hsv.s = hi > 0 ? (hi - lo) / hi : 0.f;
  // A grey has no hue, so h keeps Hsv's default.
  if (hi != lo) {
    const float d = hi - lo;
    float hue = 0;
    if (hi == r) {
      hue = (g - b) / d;
    } else if (hi == g) {
      hue = 2.f + (b - r) / d;
    } else {
      hue = 4.f + (r - g) / d;
    }
    hue /= 6.f;
    if (hue < 0) hue += 1.f;
    hsv.h = hue;
  }
  return hsv;
}

// Rows start with no skin of their own (-1, which SerializeColours leaves out), and every palette
// starts from the first theme.
ColourScheme::ColourScheme() {
  moduleSkin.fill(-1);
  ApplyTheme(0);
}

// Replaces the global palette and every row's palette and theme, so row colours set before are
// lost.
void ColourScheme::ApplyTheme(int t) {
  t = ClampTheme(t);
  theme = t;
  global = Themes[t].colours;
  module.fill(Themes[t].colours);
  moduleTheme.fill(static_cast<std::int8_t>(t));
}

// A kind outside the rows reads the nearest row's palette. The view points into the scheme, so it
// is valid only while the scheme lives.
PaletteView PaletteOf(const ColourScheme& scheme, int kind) {
  return {scheme.module[std::clamp(kind, 0, kColourRows - 1)].data()};
}

std::string_view ColourKey(int slot) {
  return slot >= 0 && slot < kColourSlots ? kSlots[slot].key : std::string_view{};
}

std::string_view ColourRowLabel(int slot) {
  return slot >= 0 && slot < kColourSlots ? kSlots[slot].label : std::string_view{};
}

// Returns the number of the first kind, in kAllModuleKinds order, whose colour group equals the
// clamped group; 0 when no kind has it.
int ColourGroupKind(int group) {
  const int wanted = std::clamp(group, 0, kColourGroups - 1);
  for (const ModuleKind kind : kAllModuleKinds) {
    if (ModuleInfoOf(kind).colourGroup == wanted) return KindNumber(kind);
  }
  return 0;
}

std::string_view LookName(int look) {
  switch (static_cast<Look>(look)) {
    case Look::Kelsarn:
      return "KELSARN";
    case Look::VisibleLight:
      return "VISIBLE LIGHT";
    case Look::Amber:
      return "AMBER";
    case Look::Mono:
      return "MONO";
    case Look::Contrast:
      return "CONTRAST";
    case Look::Classic:
      return "CLASSIC";
  }
  return {};
}

int LookTheme(int look) {
  // A number below the looks reads as the first, above them as the last, and 2 as ICE's theme.
  switch (
      static_cast<Look>(std::clamp(look, LookNumber(Look::Kelsarn), LookNumber(Look::Classic)))) {
    case Look::Kelsarn:
    case Look::VisibleLight:
      return 0;
    case Look::Amber:
      return 2;
    case Look::Mono:
      return 3;
    case Look::Contrast:
      return 4;
    case Look::Classic:
      return 5;
  }
  return 1;
}

// VisibleLight is left out because it maps to the same theme as Kelsarn. A theme that no look maps
// to gives kNoLook.
int ThemeLook(int theme) {
  const int t = std::clamp(theme, 0, kThemeCount - 1);
  for (const Look look : {Look::Kelsarn, Look::Amber, Look::Mono, Look::Contrast, Look::Classic}) {
    if (LookTheme(LookNumber(look)) == t) return LookNumber(look);
  }
  return kNoLook;
}

std::span<const int> ModuleLooks(ModuleKind kind) {
  static constexpr int order[] = {LookNumber(Look::Kelsarn), LookNumber(Look::VisibleLight),
                                  LookNumber(Look::Classic), LookNumber(Look::Amber),
                                  LookNumber(Look::Mono),    LookNumber(Look::Contrast)};
  static constexpr int withoutVisibleLight[] = {LookNumber(Look::Kelsarn),
                                                LookNumber(Look::Classic), LookNumber(Look::Amber),
                                                LookNumber(Look::Mono), LookNumber(Look::Contrast)};
  // Visible light colours by frequency, which only the spectrum-shaped modules can show: those
  // with a parameter that switches it on.
  if (ModuleInfoOf(kind).colourModeParam >= 0) return order;
  return withoutVisibleLight;
}

std::string_view VintageDetailKey(int i) {
  return i >= 0 && i < kVintageDetails ? kVintageKeys[i] : std::string_view{};
}

// Two capital hex digits per channel, red first: bytes 10, 16 and 255 become "0A10FF".
std::string FormatRgb(Rgb colour) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out(6, '0');
  const std::uint8_t bytes[3] = {colour.r, colour.g, colour.b};
  for (int i = 0; i < 3; ++i) {
    out[2 * i] = kDigits[bytes[i] >> 4];
    out[2 * i + 1] = kDigits[bytes[i] & 15];
  }
  return out;
}

// Takes exactly six hex digits in either case, with nothing before or after them. On failure
// `colour` is left untouched.
bool ParseRgb(std::string_view text, Rgb& colour) {
  if (text.size() != 6) return false;
  std::uint8_t bytes[3];
  for (int i = 0; i < 3; ++i) {
    const int hi = HexDigit(text[2 * i]), lo = HexDigit(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes[i] = static_cast<std::uint8_t>(hi * 16 + lo);
  }
  colour = {bytes[0], bytes[1], bytes[2]};
  return true;
}

namespace {

// What a colour file's lines give beyond the whole-scheme settings, applied once all are read:
// the global colours, each row's theme (-1: the global one) and each row's own colours.
struct ColourLines {
  std::array<std::optional<Rgb>, kColourSlots> given{};
  std::array<int, kColourRows> rowTheme;
  std::vector<RowOverride> overrides;
};

// One `key=value` line of a colour file; lines it does not know are passed over.
void ReadColourLine(std::string_view line, ColourScheme& scheme, ColourLines& lines) {
  // Lines starting with '#' are comments. The value is everything after the first '=', even if it
  // holds another '='.
  if (line.empty() || line.front() == '#') return;
  const std::size_t eq = line.find('=');
  if (eq == std::string_view::npos) return;
  const std::string_view key = line.substr(0, eq), value = line.substr(eq + 1);
  // "theme.3" splits into "theme" and "3". Without a dot, afterDot is empty, and RowNumber refuses
  // it.
  const std::size_t dot = key.find('.');
  const std::string_view beforeDot = key.substr(0, dot);
  const std::string_view afterDot =
      dot == std::string_view::npos ? std::string_view{} : key.substr(dot + 1);
  Rgb colour;

  // Branch order matters: exact keys are tried before the dotted forms, so the vintage keys never
  // reach the row branches. A theme line takes effect at once, but colour lines are only collected
  // here, so they survive a later theme line.
  if (key == "theme") {
    if (const int t = ThemeIndexOf(value); t >= 0) scheme.ApplyTheme(t);
  } else if (key == "skin") {
    scheme.skin = value == "vintage" ? 1 : 0;
  } else if (key == "surface.light") {
    scheme.surfaceLight = value != "off";
  } else if (const auto v = std::find(kVintageKeys.begin(), kVintageKeys.end(), key);
             v != kVintageKeys.end()) {
    // Only a single digit from 0 to 2 is taken; any other value leaves the detail as it was.
    if (value.size() == 1 && value[0] >= '0' && value[0] <= '2') {
      scheme.vintage[v - kVintageKeys.begin()] = value[0] - '0';
    }
  } else if (beforeDot == "theme" && RowNumber(afterDot) >= 0) {
    if (const int t = ThemeIndexOf(value); t >= 0) lines.rowTheme[RowNumber(afterDot)] = t;
  } else if (dot != std::string_view::npos && RowNumber(beforeDot) >= 0 &&
             SlotIndexOf(afterDot) >= 0) {
    // "3.grid=0A10FF" sets the grid colour of row 3. Repeated lines are all kept, and the last one
    // wins when they are applied.
    if (ParseRgb(value, colour)) {
      lines.overrides.push_back({RowNumber(beforeDot), SlotIndexOf(afterDot), colour});
    }
  } else if (beforeDot == "skin" && RowNumber(afterDot) >= 0) {
    scheme.moduleSkin[RowNumber(afterDot)] = value == "vintage" ? 1 : 0;
  } else if (const int slot = SlotIndexOf(key); slot >= 0) {
    // A value that cannot be read clears any earlier colour for this key, so the theme's colour
    // stays.
    if (ParseRgb(value, colour)) {
      lines.given[slot] = colour;
    } else {
      lines.given[slot].reset();
    }
  }
}

}  // namespace

ColourScheme ParseColours(std::string_view text) {
  ColourScheme scheme;
  ColourLines lines;
  // -1 marks rows that have no theme line of their own.
  lines.rowTheme.fill(-1);
  for (const std::string_view line : SettingsLines(text)) ReadColourLine(line, scheme, lines);

  // Global colours go on only after all lines are read, so a theme line anywhere in the file gives
  // the base they cover.
  for (int k = 0; k < kColourSlots; ++k) {
    if (lines.given[k]) scheme.global[k] = *lines.given[k];
  }
  for (int m = 0; m < kColourRows; ++m) {
    // A row with its own theme takes that theme's palette, not the global one, so global colour
    // lines do not reach it.
    if (lines.rowTheme[m] >= 0) {
      scheme.moduleTheme[m] = static_cast<std::int8_t>(ClampTheme(lines.rowTheme[m]));
      scheme.module[m] = Themes[ClampTheme(lines.rowTheme[m])].colours;
    } else {
      scheme.moduleTheme[m] = static_cast<std::int8_t>(scheme.theme);
      scheme.module[m] = scheme.global;
    }
  }
  // Row colours go last, in file order, so they beat both the row theme and the global colours.
  for (const RowOverride& o : lines.overrides) scheme.module[o.row][o.slot] = o.colour;
  return scheme;
}

// Every row gets a theme line, followed only by its differences from that theme, which
// ParseColours turns back into the same palette. Vintage details are written only where they
// differ from their defaults, and row skins only where one is set.
std::string SerializeColours(const ColourScheme& scheme) {
  std::string out = "# Kelsarn Audio Quelmora colours\nversion=1\ntheme=";
  out += Themes[ClampTheme(scheme.theme)].name;
  out += "\nskin=";
  out += scheme.skin == 1 ? "vintage" : "modern";
  out += '\n';
  for (int i = 0; i < kVintageDetails; ++i) {
    if (scheme.vintage[i] == kVintageDefaults[i]) continue;
    out += kVintageKeys[i];
    out += '=';
    out += std::to_string(scheme.vintage[i]);
    out += '\n';
  }
  if (!scheme.surfaceLight) out += "surface.light=off\n";
  for (int m = 0; m < kColourRows; ++m) {
    if (scheme.moduleSkin[m] < 0) continue;
    out += "skin." + std::to_string(m) + '=';
    out += scheme.moduleSkin[m] == 1 ? "vintage" : "modern";
    out += '\n';
  }
  for (int k = 0; k < kColourSlots; ++k) {
    out += kSlots[k].key;
    out += '=' + FormatRgb(scheme.global[k]) + '\n';
  }
  for (int m = 0; m < kColourRows; ++m) {
    const Theme& theme = Themes[ClampTheme(scheme.moduleTheme[m])];
    out += "theme." + std::to_string(m) + '=' + theme.name + '\n';
    for (int k = 0; k < kColourSlots; ++k) {
      if (scheme.module[m][k] == theme.colours[k]) continue;
      out += std::to_string(m) + '.';
      out += kSlots[k].key;
      out += '=' + FormatRgb(scheme.module[m][k]) + '\n';
    }
  }
  return out;
}

// A file that cannot be read gives a new scheme, with the first theme throughout.
ColourScheme LoadColours(const std::string& path) {
  const std::optional<std::string> text = kelsarn_files::ReadOwnText(path);
  return text ? ParseColours(*text) : ColourScheme{};
}

// An empty path writes nothing and returns false.
bool SaveColours(const std::string& path, const ColourScheme& scheme) {
  return !path.empty() && kelsarn_files::SaveOwnFile(path, SerializeColours(scheme));
}

// Loaded from the default file on the first call only. Later edits stay in memory until
// SaveSharedColours writes them.
ColourScheme& SharedColours() {
  static ColourScheme shared = LoadColours(DefaultColourFile());
  return shared;
}

bool SaveSharedColours() { return SaveColours(DefaultColourFile(), SharedColours()); }

}  // namespace spectrum_ui
