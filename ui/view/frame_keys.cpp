/*
 * Reduces a model and its layout to one 64-bit key for the window and one key for each placed
 * module kind, so the view can tell what changed without keeping the frames themselves. A local
 * hashing class folds bytes, scalars, strings, vectors and small records into a running value, in
 * the order they are added. KeysOf first feeds it the window-wide fields. Then, for each placed
 * module, it feeds that module's kind, the pointer when only that module shows it, and the
 * readings its drawer uses. Outside the settings page the pointer enters either the global key or
 * one module key, not both.
 */
#include "ui/view/frame_keys.h"

#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/phase_meter.h"
#include "engine/spectrum_display.h"
#include "render/gonio_glow_image.h"
#include "render/spectrogram_image.h"
#include "render/stereo_cloud_image.h"

namespace spectrum_ui {
namespace {

// A 64-bit hash over bytes, eight at a time; quick enough to run over a frame's few hundred
// kilobytes of readings at every tick.
class Key {
 public:
  // Whole eight-byte words are folded first. The one to seven leftover bytes go into a last word
  // whose top byte is XORed with their count, so the tail's length takes part in the value.
  void Bytes(const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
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
  // Scalars and arrays of scalars only: their bytes have no padding.
  template <typename T>
  void Add(const T& value) {
    // Raw bytes are hashed, so padding could differ between equal values and make an unchanged
    // frame look changed; the assert keeps such types out.
    static_assert(std::is_scalar_v<T> || std::is_same_v<T, Rgb>, "a value without padding");
    Bytes(&value, sizeof value);
  }
  template <typename T, std::size_t N>
  void Add(const std::array<T, N>& values) {
    static_assert(std::is_scalar_v<T> || std::is_same_v<T, Rgb>, "values without padding");
    Bytes(values.data(), sizeof(T) * N);
  }
  template <typename T>
  void Add(const std::vector<T>& values) {
    static_assert(std::is_scalar_v<T> || std::is_same_v<T, Rgb>, "values without padding");
    // The element count goes in before the contents, so [a, b] followed by [c] hashes differently
    // from [a] followed by [b, c].
    Add(values.size());
    Bytes(values.data(), sizeof(T) * values.size());
  }
  // Booleans are packed sixty-four to a word. Each full word is folded as it fills, then the
  // partial last word is folded. The size added first tells apart vectors that differ only in
  // leading false entries.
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
  void Add(const std::vector<std::string>& texts) {
    Add(texts.size());
    for (const std::string& t : texts) Add(t);
  }
  void Add(const Rect& r) {
    Add(r.x);
    Add(r.y);
    Add(r.w);
    Add(r.h);
  }
  void Add(const Hit& hit) {
    // The kind is widened to a fixed 32-bit integer, so the enum's bytes are hashed at the same
    // width whatever its underlying type.
    Add(static_cast<std::int32_t>(hit.kind));
    Add(hit.index);
    Add(hit.value);
  }
  template <typename... T>
  void Adds(const T&... values) {
    (Add(values), ...);
  }
  std::uint64_t Value() const { return h_; }

 private:
  // XORs the word in, multiplies by a large odd constant, then folds high bits down, so each later
  // word is mixed with every earlier one.
  void Mix(std::uint64_t word) {
    h_ ^= word;
    h_ *= 0x100000001b3ULL;
    h_ ^= h_ >> 29;
  }
  std::uint64_t h_ = 0xcbf29ce484222325ULL;
};

// Every field of the scheme goes in, with the per-module palettes in array order.
void AddColours(Key& k, const ColourScheme& c) {
  k.Add(c.theme);
  k.Add(c.global);
  for (const Palette& p : c.module) k.Add(p);
  k.Adds(c.moduleTheme, c.skin, c.moduleSkin, c.vintage, c.surfaceLight);
}

// Pointer kinds drawn inside the module under the pointer.
bool InsideModule(HitKind kind) {
  // None is listed, so a pointer resting on a spot of a module where nothing reacts belongs to
  // that module's key, not the window's.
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
  // Over these plots the readout depends on the exact position, not just on what is hovered.
  return kind == HitKind::SpectrumPlot || kind == HitKind::StereoSpectrumPlot ||
         kind == HitKind::SpectrogramPlot || kind == HitKind::PhasePlot;
}

// The hovered items always go in. The position goes in only where it can change the picture: over
// a plot, over no module, or over a kind drawn outside the module. Moving across a module's close
// button thus leaves the key alone until the hovered item changes.
void AddPointer(Key& k, const Model& m) {
  k.Adds(m.hover, m.hoverModule, m.hoverHandle, m.plotHover);
  if (FollowsPointer(m.hover.kind) || m.hoverModule < 0 || !InsideModule(m.hover.kind)) {
    k.Add(m.mouseX);
    k.Add(m.mouseY);
  }
}

// These are the level and loudness values several drawers read; cases 1, 4, 5 and the default all
// start with them.
void AddMeters(Key& k, const Model& m) {
  const MeterData& d = m.meters;
  k.Adds(d.peak, d.rms, d.peakMax, d.truePeak, d.hold, d.crest, d.correlation, d.correlationValid,
         d.balance, d.balanceDb, d.balanceValid, d.format, d.channels, d.chPeak, d.chRms,
         d.chTruePeak, d.pairCorrelation, d.pairValid);
  const LoudnessData& l = m.loudness;
  k.Adds(l.momentary, l.shortTerm, l.integrated, l.range, l.maxTruePeak, l.historyMaxM,
         l.historyMaxS, l.historySeconds, m.vuLevel, m.vuPeak, m.vuNeedle);
}

// `kind` is the module's kind number, and each case hashes what that kind's drawer reads. When a
// case's display object or image pointer is null, nothing is added, and the key holds only the
// kind.
void AddReadings(Key& k, const Model& m, int kind) {
  switch (kind) {
    case 0:
      if (const spectrum::SpectrumDisplay* d = m.spectrum) {
        for (const std::vector<float>& v : d->curve) k.Add(v);
        for (const std::vector<float>& v : d->level) k.Add(v);
        k.Adds(d->peak, d->average, d->reference, d->fftSize);
      }
      break;
    case 1:
      AddMeters(k, m);
      k.Adds(m.loudness.historyM, m.loudness.historyS, m.loudness.historyAge);
      break;
    case 4:
      AddMeters(k, m);
      k.Add(m.meters.gonioGain);
      k.Add(m.meters.gonioFrames.size());
      for (const std::vector<float>& frame : m.meters.gonioFrames) k.Add(frame);
      // Only the image's settings and size go in, not its pixels; what changes the picture must
      // show up in these fields or in the frames above.
      if (const GonioGlowImage* g = m.gonioGlowImage) {
        k.Adds(g->size, g->trace, g->hot, g->colourA, g->colourB, g->blurLevel);
      }
      break;
    case 5:
      AddMeters(k, m);
      k.Adds(m.meters.scopeGain, m.meters.scopeL, m.meters.scopeR);
      break;
    case 6:
      if (const SpectrogramImage* s = m.spectrogramImage) {
        // The version number and write column represent the image's content, so a spectrogram that
        // scrolls changes the key without its pixels being hashed.
        k.Adds(s->version, s->width, s->height, s->writeColumn);
      }
      break;
    case 7:
      if (const StereoCloudImage* s = m.stereoCloudImage) {
        k.Adds(s->width, s->height, s->glow, s->intensity, s->glowLayer, s->tint, s->palette);
      }
      break;
    case 9:
      if (const spectrum::PhaseMeter* p = m.phase) {
        k.Adds(p->correlation, p->level, p->lowest, p->maxLevel, p->historyCorrelation,
               p->historyLevel, p->rowTime, p->primed);
      }
      break;
    default:
      AddMeters(k, m);
      break;
  }
}

}  // namespace

FrameKeys KeysOf(const Model& m, const Layout& layout, float pixelScale) {
  FrameKeys keys;
  Key g;
  // A null version label hashes the same as an empty one.
  g.Adds(pixelScale, m.width, m.height, m.settingsOpen, m.settingsModule, m.params, m.sampleRate,
         m.dropped, m.valid, std::string(m.versionLabel ? m.versionLabel : ""), m.version,
         m.buildDate, m.format, m.platform, m.aboutOpen, m.settingsTab, m.colourGroup);
  AddColours(g, m.colours);
  g.Adds(m.colourSlot, m.pickerHue, m.pickerSat, m.pickerValue, m.layout.Serialize(),
         m.layout.maximised, m.movingModule, m.dragX, m.dragY, m.addMenuOpen, m.presetMenuOpen,
         m.presets.size());
  // The count added above comes before the entries. Each preset then adds its name, its layout
  // text and its parameter pairs, in the map's iteration order.
  for (const Preset& p : m.presets) {
    g.Add(p.name);
    g.Add(p.layout.Serialize());
    for (const auto& [index, value] : p.params) {
      g.Add(index);
      g.Add(value);
    }
  }
  g.Adds(m.presetName, m.colourPage, m.savedColours.size());
  for (const SavedColours& s : m.savedColours) {
    g.Adds(s.name, s.group, s.colours);
  }
  const Model::Remote& r = m.remote;
  g.Adds(r.on, r.running, r.port, r.clients, r.address, r.serverText, r.localName, r.qr, r.qrSize);
  const Model::AudioIn& a = m.audio;
  g.Adds(a.host, a.running, a.inputs, a.input, a.channels, a.firstChannel, a.streamRate,
         a.clockNames, a.currentClock, a.channelNames, a.rates, a.measuredRate, a.noSignal, a.error,
         a.drivers, a.currentDriver, a.asio, layout.modules.size());
  // Each placed module's kind and rectangle are in the global key, so moving or resizing a module
  // redraws the whole window.
  for (const PlacedModule& p : layout.modules) {
    g.Add(p.module);
    g.Add(p.rect);
  }
  // The pointer belongs to the module under it only where that module alone shows it.
  const bool pointerInModule =
      m.hoverModule >= 0 && m.hoverModule < kModuleKinds && InsideModule(m.hover.kind);
  // A pointer over nothing that reacts draws nothing.
  if (!pointerInModule && (m.hover.kind != HitKind::None || m.plotHover)) AddPointer(g, m);
  // The settings page covers every module; its own state is all in the global key.
  if (m.settingsOpen) {
    // With the settings page open, the position always enters the global key, even where the
    // pointer would otherwise go to a module or to nothing.
    g.Add(m.mouseX);
    g.Add(m.mouseY);
    AddPointer(g, m);
  }
  keys.global = g.Value();

  for (const PlacedModule& p : layout.modules) {
    // A kind outside the range has no slot and is skipped. Slots for kinds not placed keep their
    // zero.
    if (p.module < 0 || p.module >= kModuleKinds) continue;
    Key k;
    k.Add(p.module);
    // Example: the pointer over module 3's gear button goes into module 3's key only, so just that
    // module is redrawn.
    if (pointerInModule && m.hoverModule == p.module) AddPointer(k, m);
    AddReadings(k, m, p.module);
    keys.module[static_cast<std::size_t>(p.module)] = k.Value();
  }
  return keys;
}

}  // namespace spectrum_ui
