#pragma once
// The names of the ten display module kinds and of the settings page's tabs. Kinds are stored as
// their numbers (the layout text, presets, the colours files' rows, the session state), so the
// numbers below are part of those formats and never change; a number from outside (a stored
// layout, a hit index, a command line) comes in through the checked conversions, never a cast.
// Thread-neutral.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>

namespace spectrum_ui {

enum class ModuleKind : std::int32_t {
  Spectrum = 0,
  Loudness = 1,
  Vu = 2,
  Level = 3,
  Goniometer = 4,
  Scope = 5,
  Spectrogram = 6,
  StereoSpectrum = 7,
  Surround = 8,
  Phase = 9,
};

inline constexpr int kModuleKinds = 10;

// The stored number of a kind, which also indexes the per-kind arrays.
constexpr int KindNumber(ModuleKind kind) { return static_cast<int>(kind); }
constexpr std::size_t Index(ModuleKind kind) { return static_cast<std::size_t>(kind); }

// The kind a stored number names, or nothing for a number outside 0..9.
constexpr std::optional<ModuleKind> ModuleKindOf(long long number) {
  if (number < 0 || number >= kModuleKinds) return std::nullopt;
  return static_cast<ModuleKind>(number);
}

// The stored number of a kind or of none (-1), as the session state, the layout text and the
// probes write it.
constexpr int KindNumberOr(std::optional<ModuleKind> kind) { return kind ? KindNumber(*kind) : -1; }

// Every kind in kind order, for walking them all.
inline constexpr std::array<ModuleKind, kModuleKinds> kAllModuleKinds = [] {
  std::array<ModuleKind, kModuleKinds> all{};
  for (int k = 0; k < kModuleKinds; ++k) all[static_cast<std::size_t>(k)] = ModuleKind{k};
  return all;
}();

// One value per module kind, indexed by the kind itself.
template <typename T>
struct PerKind {
  std::array<T, kModuleKinds> values{};

  constexpr T& operator[](ModuleKind kind) { return values[Index(kind)]; }
  constexpr const T& operator[](ModuleKind kind) const { return values[Index(kind)]; }
  bool operator==(const PerKind&) const = default;
};

// A set of module kinds.
class KindSet {
 public:
  constexpr KindSet() = default;
  constexpr KindSet(std::initializer_list<ModuleKind> kinds) {
    for (ModuleKind kind : kinds) bits |= Bit(kind);
  }
  constexpr bool Has(ModuleKind kind) const { return (bits & Bit(kind)) != 0; }
  constexpr bool Empty() const { return bits == 0; }
  constexpr KindSet operator|(KindSet other) const { return KindSet(bits | other.bits); }
  constexpr bool operator==(const KindSet&) const = default;

 private:
  static_assert(kModuleKinds <= 16, "a set holds at most 16 kinds");
  constexpr explicit KindSet(std::uint16_t bits) : bits(bits) {}
  // A number outside the kinds (read from a file, say) is in no set.
  static constexpr std::uint16_t Bit(ModuleKind kind) {
    const int number = KindNumber(kind);
    if (number < 0 || number >= kModuleKinds) return 0;
    return static_cast<std::uint16_t>(1u << number);
  }
  std::uint16_t bits = 0;
};

// The settings page's tabs in the order they stand; the first five hold parameters.
enum class SettingsTab : std::int32_t {
  Analyzer = 0,
  Loudness = 1,
  Vu = 2,
  Level = 3,
  Scope = 4,
  LookAndColours = 5,
  Remote = 6,
  AudioInput = 7,
};

inline constexpr int kSettingsTabs = 8;

constexpr int TabNumber(SettingsTab tab) { return static_cast<int>(tab); }
constexpr std::size_t Index(SettingsTab tab) { return static_cast<std::size_t>(tab); }

// The tab a number names, or nothing for a number outside 0..7.
constexpr std::optional<SettingsTab> SettingsTabOf(int number) {
  if (number < 0 || number >= kSettingsTabs) return std::nullopt;
  return static_cast<SettingsTab>(number);
}

}  // namespace spectrum_ui
