/*
 * Tests that SpectrumAnalyzer::UnserializeState reads state chunks of every version and refuses
 * bad ones. The helpers build chunks by hand: an int32 version, then for the newer versions an
 * editor size, a layout text and a run of parameter doubles, and for versions 1 and 2 a record
 * count, filler bytes and three doubles. A refused chunk must return -1 and leave parameters,
 * layout and editor size as they were. An accepted chunk must return the position just past what
 * it read. Every test holds a test_support::TempHome for its whole run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

#include "plugin/spectrum_analyzer.h"
#include "tests/common/fake_editor_view.h"
#include "tests/plugin/analyzer_fixture.h"

namespace {

using plugin_test::LayoutOf;
using plugin_test::NonDefault;
using plugin_test::PutDoubles;
using plugin_test::PutEditorSize;
using plugin_test::PutLayout;

// Used as a version-3 selector and as a parameter value, to check how values that are not numbers
// are handled.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Non-default values for parameters 0..count-1.
std::vector<double> Values(const SpectrumAnalyzer& plug, int count) {
  // NonDefault values let a test tell a parameter loaded from the chunk apart from one left at its
  // default.
  std::vector<double> values;
  for (int i = 0; i < count; ++i) values.push_back(NonDefault(plug, i));
  return values;
}

// The version is written exactly as given, even when it is unknown, so refusal by version can be
// tested. The editor size is always 1300x800 at scale 1.
iplug::IByteChunk LayoutChunk(const SpectrumAnalyzer& plug, int version, int values,
                              const std::string& layout) {
  iplug::IByteChunk chunk;
  chunk.Put(static_cast<std::int32_t>(version));
  PutEditorSize(chunk, 1300, 800, 1.0f);
  PutLayout(chunk, layout);
  PutDoubles(chunk, Values(plug, values));
  return chunk;
}

// A version-17 chunk with an empty layout text and the given values.
iplug::IByteChunk Version17Chunk(const std::vector<double>& values, int width = 1300,
                                 int height = 800, float scale = 1.0f) {
  iplug::IByteChunk chunk;
  chunk.Put(std::int32_t{17});
  PutEditorSize(chunk, width, height, scale);
  PutLayout(chunk, "");
  PutDoubles(chunk, values);
  return chunk;
}

// Nineteen parameter values with a double selector between the 12th and 13th. The cases below map
// selector 2.4 to layout {0,1}, 1.0 to {1}, and 7 or NaN to {0}.
iplug::IByteChunk Version3Chunk(const SpectrumAnalyzer& plug, double selector) {
  iplug::IByteChunk chunk;
  chunk.Put(std::int32_t{3});
  PutEditorSize(chunk, 1300, 800, 1.0f);
  const std::vector<double> values = Values(plug, 19);
  PutDoubles(chunk, {values.begin(), values.begin() + 12});
  chunk.Put(selector);
  PutDoubles(chunk, {values.begin() + 12, values.end()});
  return chunk;
}

// Versions 1 and 2 carry a record count, then a span of bytes the reader has to step over, then
// three parameter doubles.
iplug::IByteChunk OldestChunk(const SpectrumAnalyzer& plug, int version, std::int32_t records) {
  iplug::IByteChunk chunk;
  chunk.Put(static_cast<std::int32_t>(version));
  chunk.Put(records);
  // Version 1 uses 20 bytes per record; version 2 uses 64 per record plus 44 more. A negative
  // count adds nothing, so version 2 with 1 record gives 44 + 64 = 108 bytes and version 1 with -1
  // records gives 0.
  const int skipped = (version == 2 ? 44 : 0) + std::max(records, 0) * (version == 1 ? 20 : 64);
  // The filler only has to occupy the span; the three doubles that follow it are what the test
  // checks.
  for (int i = 0; i < skipped; ++i) chunk.PutBytes("\x5a", 1);
  PutDoubles(chunk, Values(plug, 3));
  return chunk;
}

struct ChunkCase {
  const char* name;
  std::function<iplug::IByteChunk(const SpectrumAnalyzer&)> make;
  // True means UnserializeState must return the chunk's size; false means it must return -1.
  bool accepted;
  int fromChunk;  // parameters 0..fromChunk-1 take the chunk's values when accepted
  std::optional<spectrum_ui::ModuleLayout> layout;  // expected when accepted
};

// The table pins the value count each version needs. Version 9 needs 41, and 40 is refused.
// Version 16 accepts 56 or 57 but not 55. For version 17, an unreadable layout gives the layout
// {0,4,3} and an empty text gives an empty layout.
TEST(StateChunk, EveryVersionReadsAsItWasWritten) {
  const std::string custom = LayoutOf({1, 2}).Serialize();
  const std::vector<ChunkCase> cases = {
      {"version 1", [](auto& p) { return OldestChunk(p, 1, 2); }, true, 3, LayoutOf({0, 4, 3})},
      {"version 2", [](auto& p) { return OldestChunk(p, 2, 1); }, true, 3, LayoutOf({0, 4, 3})},
      {"version 2 with 25 records", [](auto& p) { return OldestChunk(p, 2, 25); }, false, 0, {}},
      {"version 1 with -1 records", [](auto& p) { return OldestChunk(p, 1, -1); }, false, 0, {}},
      {"version 3 selector 2.4", [](auto& p) { return Version3Chunk(p, 2.4); }, true, 19,
       LayoutOf({0, 1})},
      {"version 3 selector 1.0", [](auto& p) { return Version3Chunk(p, 1.0); }, true, 19,
       LayoutOf({1})},
      {"version 3 selector 7", [](auto& p) { return Version3Chunk(p, 7.0); }, true, 19,
       LayoutOf({0})},
      {"version 3 selector NaN", [](auto& p) { return Version3Chunk(p, kNaN); }, true, 19,
       LayoutOf({0})},
      {"version 4", [&](auto& p) { return LayoutChunk(p, 4, 33, custom); }, true, 33,
       LayoutOf({1, 2})},
      {"version 9", [&](auto& p) { return LayoutChunk(p, 9, 41, custom); }, true, 41,
       LayoutOf({1, 2})},
      {"version 15", [&](auto& p) { return LayoutChunk(p, 15, 55, custom); }, true, 55,
       LayoutOf({1, 2})},
      {"version 16 with 57", [&](auto& p) { return LayoutChunk(p, 16, 57, custom); }, true, 57,
       LayoutOf({1, 2})},
      {"version 16 with 56", [&](auto& p) { return LayoutChunk(p, 16, 56, custom); }, true, 56,
       LayoutOf({1, 2})},
      {"version 16 with 55", [&](auto& p) { return LayoutChunk(p, 16, 55, custom); }, false, 0, {}},
      {"version 9 one value short",
       [&](auto& p) { return LayoutChunk(p, 9, 40, custom); },
       false,
       0,
       {}},
      {"version 17", [&](auto& p) { return LayoutChunk(p, 17, 62, custom); }, true, 62,
       LayoutOf({1, 2})},
      {"version 17 unreadable layout", [&](auto& p) { return LayoutChunk(p, 17, 62, "junk"); },
       true, 62, LayoutOf({0, 4, 3})},
      {"version 17 empty layout", [&](auto& p) { return LayoutChunk(p, 17, 62, ""); }, true, 62,
       LayoutOf({})},
      {"version 0", [&](auto& p) { return LayoutChunk(p, 0, 62, custom); }, false, 0, {}},
      {"version 18", [&](auto& p) { return LayoutChunk(p, 18, 62, custom); }, false, 0, {}},
      {"version -5", [&](auto& p) { return LayoutChunk(p, -5, 62, custom); }, false, 0, {}},
  };
  test_support::TempHome home;
  for (const ChunkCase& c : cases) {
    // A fresh plug for each case, so values from one case cannot carry into the next.
    SpectrumAnalyzer plug({});
    const iplug::IByteChunk chunk = c.make(plug);
    const int result = plug.UnserializeState(chunk, 0);
    if (!c.accepted) {
      EXPECT_EQ(result, -1) << c.name;
      continue;
    }
    // Read from offset 0, the position after the data equals the chunk's size.
    EXPECT_EQ(result, chunk.Size()) << c.name;
    for (int i = 0; i < kNumParams; ++i) {
      // Parameters past fromChunk were not in the chunk, so they must stay at their defaults.
      const double want = i < c.fromChunk ? NonDefault(plug, i) : plug.GetParam(i)->GetDefault();
      EXPECT_EQ(plug.GetParam(i)->Value(), want) << c.name << ", parameter " << i;
    }
    // Only accepted cases get here, and every one of them sets layout.
    EXPECT_EQ(plug.ReadLayout().Serialize(), c.layout->Serialize()) << c.name;
  }
}

// Tilt, layout and editor width are changed first; a refused version 0 or 18 must leave all three
// alone. The width stays 1100 even though the chunk carries 1300.
TEST(StateChunk, UnknownVersionsChangeNothing) {
  test_support::TempHome home;
  for (int version : {0, 18}) {
    SpectrumAnalyzer plug({});
    plug.GetParam(kSpectrumTilt)->Set(-3.0);
    plug.WriteLayout(LayoutOf({5}));
    EXPECT_EQ(plug.UnserializeState(LayoutChunk(plug, version, 62, "junk"), 0), -1);
    EXPECT_EQ(plug.GetParam(kSpectrumTilt)->Value(), -3.0);
    EXPECT_EQ(plug.ReadLayout().Serialize(), LayoutOf({5}).Serialize());
    EXPECT_EQ(plug.GetEditorWidth(), 1100);
  }
}

// Twenty-five records are refused before any parameter is written, so the -20 set beforehand
// survives.
TEST(StateChunk, Version2WithTooManyRecordsTouchesNoParameter) {
  test_support::TempHome home;
  SpectrumAnalyzer plug({});
  plug.GetParam(kVuReference)->Set(-20.0);
  EXPECT_EQ(plug.UnserializeState(OldestChunk(plug, 2, 25), 0), -1);
  EXPECT_EQ(plug.GetParam(kVuReference)->Value(), -20.0);
}

// Every parameter is set to a non-default value, along with the layout and the size, so a field
// the round trip drops shows up as a mismatch.
TEST(StateChunk, Version17RoundTripRestoresEverything) {
  test_support::TempHome home;
  SpectrumAnalyzer source({});
  for (int i = 0; i < kNumParams; ++i) source.GetParam(i)->Set(NonDefault(source, i));
  source.WriteLayout(LayoutOf({6, 1, 7}));
  source.SetEditorSize(1500, 900);
  iplug::IByteChunk chunk;
  ASSERT_TRUE(source.SerializeState(chunk));
  const int layoutLength = static_cast<int>(LayoutOf({6, 1, 7}).Serialize().size());
  // A fixed 516 bytes plus the layout text's length, so the chunk grows by one byte per layout
  // character.
  EXPECT_EQ(chunk.Size(), 516 + layoutLength);

  SpectrumAnalyzer target({});
  EXPECT_EQ(target.UnserializeState(chunk, 0), chunk.Size());
  for (int i = 0; i < kNumParams; ++i)
    EXPECT_EQ(target.GetParam(i)->Value(), source.GetParam(i)->Value()) << i;
  EXPECT_EQ(target.ReadLayout().Serialize(), LayoutOf({6, 1, 7}).Serialize());
  EXPECT_EQ(target.GetEditorWidth(), 1500);
  EXPECT_EQ(target.GetEditorHeight(), 900);
  // Loading also reconfigures the worker: the FFT size in force follows parameter 4 through
  // kFftSizes.
  EXPECT_EQ(target.worker->fftSizeInForce(), kFftSizes[static_cast<int>(NonDefault(source, 4))]);
}

// The leading int32 123 places the state at offset 4. The read must return the absolute end, not a
// length; a negative offset is refused.
TEST(StateChunk, ChunkReadAtAnOffsetAnswersThePositionAfterIt) {
  test_support::TempHome home;
  SpectrumAnalyzer plug({});
  iplug::IByteChunk chunk;
  chunk.Put(std::int32_t{123});
  ASSERT_TRUE(plug.SerializeState(chunk));
  EXPECT_EQ(plug.UnserializeState(chunk, 4), chunk.Size());
  EXPECT_EQ(plug.UnserializeState(chunk, -4), -1);
}

// Every prefix shorter than the full chunk, including the empty one, must return -1. The same plug
// is reused, so a refusal must not spoil later reads.
TEST(StateChunk, ValidChunkCutAtEveryByteIsRefusedWithoutHarm) {
  test_support::TempHome home;
  SpectrumAnalyzer plug({});
  iplug::IByteChunk full;
  plug.SerializeState(full);
  for (int length = 0; length <= full.Size(); ++length) {
    iplug::IByteChunk cut;
    cut.PutBytes(full.GetData(), length);
    const int result = plug.UnserializeState(cut, 0);
    EXPECT_EQ(result, length == full.Size() ? full.Size() : -1) << "cut at " << length;
  }
}

// The version-17 layout length field is negative, INT_MIN, 2^30 or INT_MAX, with 62 doubles after
// it. Each value must be refused.
TEST(StateChunk, NegativeOrHugeLayoutLengthIsRefused) {
  test_support::TempHome home;
  SpectrumAnalyzer plug({});
  for (std::int32_t length : {-1, -20, std::numeric_limits<std::int32_t>::min(), 1 << 30,
                              std::numeric_limits<std::int32_t>::max()}) {
    iplug::IByteChunk chunk;
    chunk.Put(std::int32_t{17});
    PutEditorSize(chunk, 1300, 800, 1.0f);
    chunk.Put(length);
    PutDoubles(chunk, Values(plug, 62));
    EXPECT_EQ(plug.UnserializeState(chunk, 0), -1) << "length " << length;
  }
}

// NaN and both infinities fall back to the parameter defaults: FFT size 2 (16384 in force),
// channel format 0, tilt 1.5. Finite values such as the VU reference keep the chunk's value.
TEST(StateChunk, NonFiniteValuesBecomeTheParameterDefault) {
  test_support::TempHome home;
  SpectrumAnalyzer plug({});
  std::vector<double> values = Values(plug, 62);
  values[kFftSize] = kNaN;
  values[kChannelFormat] = std::numeric_limits<double>::infinity();
  values[kSpectrumTilt] = -std::numeric_limits<double>::infinity();
  const iplug::IByteChunk chunk = Version17Chunk(values);
  EXPECT_EQ(plug.UnserializeState(chunk, 0), chunk.Size());
  EXPECT_EQ(plug.GetParam(kFftSize)->Value(), 2.0);
  EXPECT_EQ(plug.GetParam(kChannelFormat)->Value(), 0.0);
  EXPECT_EQ(plug.GetParam(kSpectrumTilt)->Value(), 1.5);
  EXPECT_EQ(plug.worker->fftSizeInForce(), 16384u);
  EXPECT_EQ(plug.GetParam(kVuReference)->Value(), NonDefault(plug, kVuReference));
}

// Everything starts at its default, so only the three altered values can move.
TEST(StateChunk, OutOfRangeValuesAreStepRoundedAndClamped) {
  test_support::TempHome home;
  SpectrumAnalyzer plug({});
  std::vector<double> values(62, 0.0);
  for (int i = 0; i < 62; ++i) values[i] = plug.GetParam(i)->GetDefault();
  values[kDisplayRange] = 100.0;  // step 6 -> 102
  values[kFftSize] = 9.0;         // clamped to 3
  values[kSpectrumTilt] = 1.04;   // step 0.1 -> 1.0
  const iplug::IByteChunk chunk = Version17Chunk(values);
  EXPECT_EQ(plug.UnserializeState(chunk, 0), chunk.Size());
  EXPECT_EQ(plug.GetParam(kDisplayRange)->Value(), 102.0);
  EXPECT_EQ(plug.GetParam(kFftSize)->Value(), 3.0);
  EXPECT_EQ(plug.GetParam(kSpectrumTilt)->Value(), 1.0);
}

TEST(StateChunk, EditorSizeIsClampedAndUnusableSizesIgnored) {
  test_support::TempHome home;
  struct Case {
    int w, h;
    float s;
    int wantW, wantH;
  } cases[] = {{5000, 5000, 1.0f, 2600, 1600},
               {10, 10, 1.0f, 900, 540},
               {0, 800, 1.0f, 1100, 640},
               {-1300, 800, 1.0f, 1100, 640},
               {1300, 800, std::numeric_limits<float>::quiet_NaN(), 1300, 800}};
  for (const Case& c : cases) {
    SpectrumAnalyzer plug({});
    const iplug::IByteChunk chunk = Version17Chunk(Values(plug, 62), c.w, c.h, c.s);
    EXPECT_EQ(plug.UnserializeState(chunk, 0), chunk.Size());
    EXPECT_EQ(plug.GetEditorWidth(), c.wantW) << c.w << "x" << c.h;
    EXPECT_EQ(plug.GetEditorHeight(), c.wantH) << c.w << "x" << c.h;
    EXPECT_EQ(plug.GetEditorScale(), 1.0f);
  }
}

// With a view open, loading does not resize at once; it stores a pending size. The first OnIdle
// resizes exactly once to 1300x800 and keeps the view's own 1.25 scale. The second OnIdle does
// nothing.
TEST(StateChunk, WithTheInterfaceOpenTheSizeIsAppliedByTheNextIdleCall) {
  test_support::TempHome home;
  SpectrumAnalyzer plug({});
  test_support::FakeEditorView editor;
  editor.scale = 1.25f;
  plug.SetOpenEditor(&editor, nullptr);
  EXPECT_GT(plug.UnserializeState(LayoutChunk(plug, 17, 62, ""), 0), 0);
  EXPECT_EQ(editor.resizes, 0);
  EXPECT_EQ(plug.pendingEditorWidth.load(), 1300);
  plug.OnIdle();
  EXPECT_EQ(editor.resizes, 1);
  EXPECT_EQ(editor.width, 1300);
  EXPECT_EQ(editor.height, 800);
  EXPECT_EQ(editor.scale, 1.25f);
  plug.OnIdle();
  EXPECT_EQ(editor.resizes, 1);
  // The view is a local, so it is detached before it is destroyed.
  plug.SetOpenEditor(nullptr, nullptr);
}

// With a view open, the width written is the view's 1700 rather than the stored width.
TEST(StateChunk, SerialisedEditorSizeIsTheOpenWindowsSize) {
  test_support::TempHome home;
  SpectrumAnalyzer plug({});
  test_support::FakeEditorView editor;
  editor.width = 1700;
  plug.SetOpenEditor(&editor, nullptr);
  iplug::IByteChunk chunk;
  plug.SerializeState(chunk);
  std::int32_t width = 0;
  // Reads the int32 at byte 4, just after the version, where the editor width is written.
  chunk.Get(&width, 4);
  EXPECT_EQ(width, 1700);
  plug.SetOpenEditor(nullptr, nullptr);
}

}  // namespace
