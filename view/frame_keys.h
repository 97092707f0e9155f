#pragma once
// What a frame's picture depends on, boiled down to numbers: one key for everything outside the
// modules' live readings (size, scale, layout, settings, colours, pages, the pointer where it
// lies outside a module, the status texts), one for each menu of the top bar with its tab, one
// per placed module for its readings and the pointer over it, and one for what the static parts
// read (the key of the renderer's kept pictures, which menus and pages drawn over them leave
// alone). Two frames with equal keys draw the same pixels, so the view draws only what changed.
// Keys read values bit by bit: a NaN that stays a NaN is no change.
//
// No field can be left out by hand: the window's key takes every field of the model but the
// modules' own, and the records the drawers read (the meters, the display objects, the picture
// caches) each have one table that gives every field the module kinds that draw it, which the
// compiler holds against the record's fields. A field no drawer reads (a timer, a layer a picture
// is made from) is in no key, so that its changes alone draw nothing. UI thread.

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/analysis_records.h"
#include "support/record_fields.h"
#include "ui/model.h"
#include "ui/window_layout.h"

namespace spectrum_ui {

// A 64-bit hash over values, eight bytes at a time; quick enough to run over a frame's few
// hundred kilobytes of readings at every tick. Values are read bit by bit (a NaN that stays a NaN
// is no change); records are hashed field by field, whole, so a field added to one is in its hash
// without being named anywhere.
class ValueHash {
 public:
  void Bytes(const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    // Long runs (spectra, scope buffers, pictures) in four independent lanes, which the
    // processor works on side by side, folded into the hash at the end of the run.
    if (n >= 64) {
      std::uint64_t lane[4] = {state, state ^ 0x9e3779b97f4a7c15ULL, state ^ 0xbf58476d1ce4e5b9ULL,
                               state ^ 0x94d049bb133111ebULL};
      while (n >= 32) {
        for (int i = 0; i < 4; ++i) {
          std::uint64_t word;
          std::memcpy(&word, p + 8 * i, 8);
          lane[i] = (lane[i] ^ word) * 0x100000001b3ULL;
          lane[i] ^= lane[i] >> 29;
        }
        p += 32;
        n -= 32;
      }
      for (const std::uint64_t l : lane) Mix(l);
    }
    while (n >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, 8);
      Mix(word);
      p += 8;
      n -= 8;
    }
    std::uint64_t tail = n;
    // An empty buffer may come with a null pointer, which memcpy must never see.
    if (n > 0) std::memcpy(&tail, p, n);
    Mix(tail ^ (static_cast<std::uint64_t>(n) << 56));
  }

  void Add(const std::vector<bool>& values) {
    Add(values.size());
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
      word = (word << 1) | (values[i] ? 1u : 0u);
      if ((i & 63) == 63) Mix(word);
    }
    Mix(word);
  }
  void Add(const std::string& text) {
    Add(text.size());
    Bytes(text.data(), text.size());
  }
  void Add(const char* text) { Add(std::string(text != nullptr ? text : "")); }
  void Add(const ColourScheme& c) {
    Adds(c.theme, c.global, c.module, c.moduleTheme, c.skin, c.moduleSkin, c.vintage,
         c.surfaceLight);
  }
  template <typename A, typename B>
  void Add(const std::pair<A, B>& pair) {
    Adds(pair.first, pair.second);
  }
  template <typename T>
  void Add(const std::optional<T>& value) {
    Add(value.has_value());
    if (value) Add(*value);
  }
  // Values bit by bit: a NaN that stays a NaN is no change.
  template <typename T>
  void Add(const T& value) {
    if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>) {
      Bytes(&value, sizeof value);
    } else if constexpr (std::is_pointer_v<T>) {
      static_assert(!std::is_pointer_v<T>, "a link is followed by the key of what it shows");
    } else if constexpr (requires {
                           value.data();
                           value.size();
                         }) {
      using Element = std::remove_cvref_t<decltype(*value.data())>;
      Add(value.size());
      if constexpr (std::is_arithmetic_v<Element> || std::is_enum_v<Element>) {
        Bytes(value.data(), sizeof(Element) * value.size());
      } else {
        for (const Element& e : value) Add(e);
      }
    } else {
      static_assert(std::is_aggregate_v<T>, "a value, a sequence of values or a record");
      record_fields::ForEachField(value, [this](const auto& field) { Add(field); });
    }
  }
  template <typename... T>
  void Adds(const T&... values) {
    (Add(values), ...);
  }
  std::uint64_t Value() const { return state; }
  template <typename... T>
  static std::uint64_t Of(const T&... values) {
    ValueHash h;
    h.Adds(values...);
    return h.Value();
  }

 private:
  void Mix(std::uint64_t word) {
    state ^= word;
    state *= 0x100000001b3ULL;
    state ^= state >> 29;
  }
  std::uint64_t state = 0xcbf29ce484222325ULL;
};

// The top bar's menus, each drawn with its tab over the modules.
inline constexpr std::size_t kAddMenu = 0;
inline constexpr std::size_t kPresetMenu = 1;
inline constexpr std::size_t kMenus = 2;

struct FrameKeys {
  // Everything outside the modules' readings: the window's key and the menus' together.
  std::uint64_t global = 0;
  // All that but what only a menu and its tab show (open or not, the pointer over them).
  std::uint64_t window = 0;
  std::array<std::uint64_t, kMenus> menu{};
  // What the static parts read (StaticKeyOf).
  std::uint64_t statics = 0;
  PerKind<std::uint64_t> module;
  // Each module's key but the picture caches it hands over as images (which a drawing names by
  // their handles alone): what its shapes and text are drawn from.
  PerKind<std::uint64_t> shapes;
};

// `layout` is the one computed for `model`; `pixelScale` the window's device pixels per point.
FrameKeys KeysOf(const Model& model, const Layout& layout, float pixelScale);

// KeysOf where `shown[kind]` stands in for the values the drawer of each placed module turns
// into shapes and text (its readings but the picture caches, which stay in its key). Those
// values' last bits may change (the analysis of a steady tone) while what they show stays the
// same: `shown` is a key of what they show, equal only while they show the same pixels (see
// AnalyzerView's shown values).
FrameKeys KeysOf(const Model& model, const Layout& layout, float pixelScale,
                 const PerKind<std::uint64_t>& shown);

// For a module whose drawer turns readings into what it draws through one function (the
// spectrum's curve points, the goniometer's readout texts and strip markers): a key of its
// readings as it draws them, those readings by what they become (bit by bit) and everything else
// it reads as KeysOf takes it but the picture caches (as FrameKeys::shapes). Readings whose last
// bits move while what they become stays (levels beyond the scale, which the axis clamps; a
// steady tone's correlation and automatic zoom) keep the key, and equal keys with the same global
// key and pictures draw the same pixels. None for the other kinds. `layout` is the one computed
// for `model`.
std::optional<std::uint64_t> DrawnKeyOf(const Model& model, const Layout& layout, ModuleKind kind);

// The global key of KeysOf alone: what a frame would draw whole when it changed.
std::uint64_t WindowKeyOf(const Model& model, float pixelScale);

// What the window's static parts (its frame, the modules' panels and titles: all that is drawn
// before the live marks) read: the size, scale, layout, settings and colours, not the pages,
// menus, pointer or readings drawn over them. The key under which the renderer keeps their
// pictures; never 0.
std::uint64_t StaticKeyOf(const Model& model, float pixelScale);

// The values of a snapshot, not the time it was taken at: unchanged silence measured later is the
// same reading.
std::uint64_t ReadingsKeyOf(const spectrum::Snapshot& snapshot);

// What a frame with keys `now` must draw over one drawn with keys `drawn` (`layout` computed for
// the new frame): false when the whole window changed, else true with `areas` (window points)
// holding the rectangle of each module whose key changed (a module draws within it; where only a
// picture it hands over as an image changed, within that picture's area) and each menu whose key
// changed, grown by the reach of its drawing (none: nothing).
bool DamageOf(const FrameKeys& drawn, const FrameKeys& now, const Layout& layout,
              std::vector<Rect>& areas);

}  // namespace spectrum_ui
