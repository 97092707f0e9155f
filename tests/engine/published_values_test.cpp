// The values the analysis publishes for one fixed signal, pinned to the figures the engine gave
// before its cost was cut: a saving that changes a published number fails here.
// QUELMORA_RECORD=1 prints the table afresh (only after checking a change of value is intended).

#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "engine/analysis_worker.h"
#include "tests/engine/worker_internals.h"

namespace {

using spectrum::AnalysisWorker;
using spectrum::Snapshot;

constexpr float kRate = 48000.0f;
constexpr std::size_t kFrames = 192 * 1024;  // 4.1 s, ends on a full publish

// Each channel its own tone and level, with a little noise from a fixed generator, so that every
// channel, pair and band measures something different.
std::vector<float> Signal(std::size_t channels) {
  std::vector<float> frames(kFrames * channels);
  std::uint32_t seed = 12345u;
  for (std::size_t i = 0; i < kFrames; ++i) {
    for (std::size_t c = 0; c < channels; ++c) {
      seed = seed * 1664525u + 1013904223u;
      const double noise = (static_cast<double>(seed >> 8) / 16777216.0 - 0.5) * 0.02;
      const double hz = 110.0 * static_cast<double>(c + 1) + 7.0;
      const double level = 0.5 / static_cast<double>(c + 1);
      frames[i * channels + c] = static_cast<float>(
          level * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / kRate) + noise);
    }
  }
  return frames;
}

Snapshot Analyse(std::size_t channels, std::int32_t stereoSource) {
  auto worker = std::make_unique<AnalysisWorker>();
  worker->setFftSize(16384);
  worker->setStereoSource(stereoSource);
  const std::vector<float> frames = Signal(channels);
  // Each chunk becomes visible to the analysis thread at once. Pushed frame by frame, a
  // producer descheduled mid-chunk lets the thread find the ring empty and measure a partial
  // block, and the published values would then depend on the machine's load.
  std::uint64_t accepted = 0;
  constexpr std::size_t kChunk = 32768;
  static_assert(kChunk < spectrum::kRingFrames);
  for (std::size_t f = 0; f < kFrames; f += kChunk) {
    const std::size_t end = std::min(kFrames, f + kChunk);
    std::size_t w = spectrum::WorkerInternals(*worker).writeIndex.load(std::memory_order_relaxed);
    for (std::size_t i = f; i < end; ++i) {
      spectrum::WorkerInternals(*worker).ring[w] =
          worker->frameOf(&frames[i * channels], channels, kRate);
      w = (w + 1) % spectrum::kRingFrames;
    }
    spectrum::WorkerInternals(*worker).writeIndex.store(w, std::memory_order_release);
    accepted += end - f;
    EXPECT_TRUE(worker->waitUntilAnalysed(accepted, 60.0));
  }
  EXPECT_EQ(worker->droppedFrames(), 0u);
  return worker->copySnapshot();
}

// One double that changes with any bit of any published value.
struct Digest {
  double sum = 0.0;
  double weighted = 0.0;
  std::size_t count = 0;
  void add(double v) {
    if (!std::isfinite(v)) v = std::isnan(v) ? 7777.0 : (v > 0 ? 8888.0 : -9999.0);
    sum += v;
    weighted += v * static_cast<double>(++count % 97 + 1);
  }
};

struct Published {
  double momentary, shortTerm, integrated, range;
  double levels;    // peaks, true peaks, RMS, VU, falling peaks, correlation
  double spectra;   // the four spectra, weighted
  double scope;     // both scope buffers, weighted
  double bands;     // the phase bands, weighted
  double surround;  // the surround record's levels, pairs and loudness
};

Published Summarise(const Snapshot& s) {
  Digest levels, spectra, scope, bands, surround;
  for (double v : s.peakMax) levels.add(v);
  for (double v : s.truePeak) levels.add(v);
  for (double v : s.rms) levels.add(v);
  for (double v : s.vu) levels.add(v);
  for (double v : s.peak) levels.add(v);
  levels.add(s.correlationValid ? s.correlation : -5.0);
  for (const auto& spectrum : s.spectrum)
    for (float v : spectrum) spectra.add(v);
  for (float v : s.scopeL) scope.add(v);
  for (float v : s.scopeR) scope.add(v);
  for (std::size_t b = 0; b < spectrum::kPhaseBandCount; ++b) {
    bands.add(s.bands.cross[b]);
    bands.add(s.bands.powerL[b]);
    bands.add(s.bands.powerR[b]);
  }
  const auto& r = s.surround;
  surround.add(static_cast<double>(r.channels));
  for (std::size_t c = 0; c < spectrum::kMaxChannels; ++c) {
    surround.add(r.peakMax[c]);
    surround.add(r.truePeak[c]);
    surround.add(r.rms[c]);
    surround.add(r.peak[c]);
  }
  for (std::size_t p = 0; p < spectrum::kMaxPairs; ++p)
    surround.add(r.pairValid[p] ? r.pairCorrelation[p] : -5.0);
  surround.add(r.momentary);
  surround.add(r.shortTerm);
  surround.add(r.integrated);
  surround.add(r.range);
  return {s.momentary,      s.shortTerm,    s.integrated,   s.range,          levels.weighted,
          spectra.weighted, scope.weighted, bands.weighted, surround.weighted};
}

struct Case {
  const char* name;
  std::size_t channels;
  std::int32_t stereoSource;
  Published expected;
};

// Recorded from the engine as it stood before the savings (QUELMORA_RECORD=1).
const Case kCases[] = {
    {"stereo",
     2,
     0,
     {-0x1.2dfd37aee2a3ep+3, -0x1.2e35e4d4f3e42p+3, -0x1.2e66666666668p+3, 0x0p+0,
      -0x1.21971bb286b88p+10, -0x1.fcaa1b5337ep+26, -0x1.5a102324f34p+9, 0x1.02cf3e8d714ffp+4,
      -0x1.81c3bp+20}},
    {"5.1 front pair",
     6,
     0,
     {-0x1.14ea98f533846p+3, -0x1.152ccb9275c8ap+3, -0x1.14cccccccccdp+3, 0x0p+0,
      -0x1.21394ef9f35bbp+10, -0x1.fc78cd05c61cp+26, -0x1.30c24baecfb74p+9, 0x1.03250833479d2p+4,
      -0x1.c17193fba20f7p+17}},
    {"5.1 downmix",
     6,
     1,
     {-0x1.14ea98f533846p+3, -0x1.152ccb9275c8ap+3, -0x1.14cccccccccdp+3, 0x0p+0,
      -0x1.ce95e35874cfdp+10, -0x1.0cb4edc2dc4cp+27, -0x1.ef96e2f540c8p+6, 0x1.7101f901bfef1p+1,
      -0x1.c17193fba20f7p+17}},
    {"7.1 surround pair",
     8,
     2,
     {-0x1.11fde418bb473p+3, -0x1.122d105467106p+3, -0x1.119999999999cp+3, 0x0p+0,
      -0x1.638cd0d224841p+11, -0x1.fcdee5a2f9fp+26, 0x1.1452b9f6a18p+5, 0x1.816f634c7eb1cp-5,
      -0x1.5993c4edc4d4dp+17}},
    {"7.1.4 downmix",
     12,
     1,
     {-0x1.0cb1fef43b7edp+3, -0x1.0ce7ce7ac8c37p+3, -0x1.0d1803e2f5904p+3, 0x0p+0,
      -0x1.cc2e5b2049065p+10, -0x1.0cd13b38ca98p+27, -0x1.0fd71fcf78bp+7, 0x1.6fe1736f91163p+1,
      -0x1.e3e55d523756cp+14}},
};

void ExpectSame(const char* what, double expected, double actual, const char* name) {
  // Bit for bit where the arithmetic is unchanged; 1e-9 relative where only the order of a sum
  // may differ.
  if (std::isnan(expected)) {
    EXPECT_TRUE(std::isnan(actual)) << name << " " << what;
    return;
  }
  if (std::isinf(expected)) {
    EXPECT_EQ(expected, actual) << name << " " << what;
    return;
  }
  EXPECT_NEAR(actual, expected, 1e-9 * std::max(1.0, std::abs(expected))) << name << " " << what;
}

TEST(PublishedValues, AFixedSignalPublishesTheRecordedValuesInEveryFormat) {
  const bool record = std::getenv("QUELMORA_RECORD") != nullptr;
  for (const Case& c : kCases) {
    const Published p = Summarise(Analyse(c.channels, c.stereoSource));
    if (record) {
      std::printf("    {\"%s\", %zu, %d, {%a, %a, %a, %a, %a, %a, %a, %a, %a}},\n", c.name,
                  c.channels, c.stereoSource, p.momentary, p.shortTerm, p.integrated, p.range,
                  p.levels, p.spectra, p.scope, p.bands, p.surround);
      continue;
    }
    const Published& e = c.expected;
    ExpectSame("momentary", e.momentary, p.momentary, c.name);
    ExpectSame("shortTerm", e.shortTerm, p.shortTerm, c.name);
    ExpectSame("integrated", e.integrated, p.integrated, c.name);
    ExpectSame("range", e.range, p.range, c.name);
    ExpectSame("levels", e.levels, p.levels, c.name);
    ExpectSame("spectra", e.spectra, p.spectra, c.name);
    ExpectSame("scope", e.scope, p.scope, c.name);
    ExpectSame("bands", e.bands, p.bands, c.name);
    ExpectSame("surround", e.surround, p.surround, c.name);
  }
}

}  // namespace
