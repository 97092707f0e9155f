/*
 * Tests IPlugAPIBase and its editor-delegate part through TestPlug, which has a stepped gain, a
 * three-item enum and a bool, and counts idle calls. It records each OnParamChange index with the
 * value seen at that moment. Values from the interface or from a chunk are constrained before
 * OnParamChange runs, and parameters serialise as one double each in index order. Editor size
 * serialises as width, height and scale. With no open editor these go to and from a stored size
 * kept for the next opening; with an open one they read the view or resize it. Timer tests install
 * a factory and remove it afterwards.
 */
#include "platform/iplug/iplug_base.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "tests/common/fake_editor_view.h"

namespace {

iplug::Config TestConfig() {
  iplug::Config config;
  config.nParams = 3;
  config.plugWidth = 1100;
  config.plugHeight = 640;
  config.plugMinWidth = 900;
  config.plugMaxWidth = 2600;
  config.plugMinHeight = 540;
  config.plugMaxHeight = 1600;
  // These width and height limits are what the editor-size clamping cases expect.
  return config;
}

class TestPlug : public iplug::IPlugAPIBase {
 public:
  TestPlug() : IPlugAPIBase(TestConfig(), iplug::kAPIAPP) {
    GetParam(0)->InitDouble("Gain", 0.0, -12.0, 12.0, 0.5, "dB");
    GetParam(1)->InitEnum("Mode", 1, {"A", "B", "C"});
    GetParam(2)->InitBool("Hold", true);
  }
  void OnParamChange(int index) override {
    changes.push_back(index);
    // valueSeen is read inside the callback, so it shows whether the value was already constrained
    // when notification ran.
    valueSeen = GetParam(index)->Value();
  }
  void OnIdle() override { ++idles; }
  std::vector<int> changes;
  double valueSeen = 0.0;
  int idles = 0;
};

TEST(IPlugAPIBase, ValueFromTheInterfaceIsConstrainedBeforeTheChangeCall) {
  TestPlug plug;
  // The normalised 0.48 over -12 to 12 gives -12 + 0.48·24 = -0.48.
  plug.SendParameterValueFromUI(0, 0.48);  // -0.48 dB rounds to -0.5
  ASSERT_EQ(plug.changes, std::vector<int>{0});
  EXPECT_EQ(plug.valueSeen, -0.5);
  EXPECT_EQ(plug.GetParam(0)->Value(), -0.5);
}

TEST(IPlugAPIBase, ValueForAMissingParameterIsIgnored) {
  TestPlug plug;
  // Index 3 is one past the three parameters and -1 is below them; both are dropped without a
  // change call.
  plug.SendParameterValueFromUI(3, 0.5);
  plug.SendParameterValueFromUI(-1, 0.5);
  EXPECT_TRUE(plug.changes.empty());
}

TEST(IPlugAPIBase, ParamResetNotifiesEveryParameterInOrder) {
  TestPlug plug;
  // One OnParamChange per parameter, in ascending index order.
  plug.OnParamReset(iplug::kReset);
  EXPECT_EQ(plug.changes, (std::vector<int>{0, 1, 2}));
}

TEST(IPlugAPIBase, ParamsRoundTripAsDoubles) {
  TestPlug source;
  source.GetParam(0)->Set(3.5);
  source.GetParam(1)->Set(2);
  source.GetParam(2)->Set(0);
  iplug::IByteChunk chunk;
  EXPECT_TRUE(source.SerializeParams(chunk));
  // Three doubles of 8 bytes each.
  EXPECT_EQ(chunk.Size(), 24);

  TestPlug target;
  // Answers the offset after the last double read, which is 24 when reading starts at 0.
  EXPECT_EQ(target.UnserializeParams(chunk, 0), 24);
  EXPECT_EQ(target.GetParam(0)->Value(), 3.5);
  EXPECT_EQ(target.GetParam(1)->Value(), 2.0);
  EXPECT_EQ(target.GetParam(2)->Value(), 0.0);
  EXPECT_EQ(target.changes, (std::vector<int>{0, 1, 2}));
}

TEST(IPlugAPIBase, ShortParamChunkKeepsTheValuesReadAndAnswersMinusOne) {
  iplug::IByteChunk chunk;
  chunk.Put(5.0);
  chunk.Put(0.0);
  chunk.Put(std::int32_t{1});  // half a double
  TestPlug plug;
  // Two doubles are read and then only 4 bytes remain. The first two values are applied, the bool
  // keeps its default 1.0, and the answer is -1.
  EXPECT_EQ(plug.UnserializeParams(chunk, 0), -1);
  EXPECT_EQ(plug.GetParam(0)->Value(), 5.0);
  EXPECT_EQ(plug.GetParam(1)->Value(), 0.0);
  EXPECT_EQ(plug.GetParam(2)->Value(), 1.0);
  // All three parameters are notified even though only two values were read.
  EXPECT_EQ(plug.changes.size(), 3u);
}

TEST(IPlugAPIBase, ParamsReadAreConstrainedAndNonFiniteBecomesDefault) {
  iplug::IByteChunk chunk;
  chunk.Put(std::numeric_limits<double>::quiet_NaN());
  chunk.Put(17.0);
  chunk.Put(-std::numeric_limits<double>::infinity());
  TestPlug plug;
  // The bool is set to 0 first, so the -infinity read is seen to reset it to its default 1.0
  // rather than clamp it to 0.
  plug.GetParam(2)->Set(0);
  EXPECT_EQ(plug.UnserializeParams(chunk, 0), 24);
  EXPECT_EQ(plug.GetParam(0)->Value(), 0.0);
  // 17 clamps to the enum's largest index, 2.
  EXPECT_EQ(plug.GetParam(1)->Value(), 2.0);
  EXPECT_EQ(plug.GetParam(2)->Value(), 1.0);
}

TEST(IEditorDelegate, EditorSizeWithoutAWindowIsTheStoredSize) {
  TestPlug plug;
  iplug::IByteChunk chunk;
  plug.SerializeEditorSize(chunk);
  std::int32_t w = 0, h = 0;
  float s = 0;
  // Reads chain, each Get answering the next offset, and end at 12 after two int32 values and a
  // float.
  int pos = chunk.Get(&w, 0);
  pos = chunk.Get(&h, pos);
  pos = chunk.Get(&s, pos);
  EXPECT_EQ(pos, 12);
  EXPECT_EQ(w, 1100);
  EXPECT_EQ(h, 640);
  EXPECT_EQ(s, 1.0f);
}

TEST(IEditorDelegate, EditorSizeReadWithoutAWindowIsKeptForTheNextOpening) {
  iplug::IByteChunk chunk;
  chunk.Put(std::int32_t{1300});
  chunk.Put(std::int32_t{800});
  chunk.Put(1.5f);
  TestPlug plug;
  // All three values are kept as read, because 1300 by 800 lies within the config's limits.
  EXPECT_EQ(plug.UnserializeEditorSize(chunk, 0), 12);
  EXPECT_EQ(plug.GetEditorWidth(), 1300);
  EXPECT_EQ(plug.GetEditorHeight(), 800);
  EXPECT_EQ(plug.GetEditorScale(), 1.5f);
}

TEST(IEditorDelegate, EditorSizeReadIsClampedAndUnusableValuesIgnored) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    std::int32_t w, h;
    float s;
    int wantW, wantH;
    float wantS;
  } cases[] = {
      {"too small", 100, 100, 1.0f, 900, 540, 1.0f},
      {"too large", 90000, 90000, 2.0f, 2600, 1600, 2.0f},
      {"zero width", 0, 700, 1.0f, 1100, 640, 1.0f},
      {"negative height", 1200, -5, 1.0f, 1100, 640, 1.0f},
      {"nan scale", 1200, 700, nan, 1200, 700, 1.0f},
      {"negative scale", 1200, 700, -1.0f, 1200, 700, 1.0f},
  };
  // Out-of-range sizes clamp to the limits. A zero or negative dimension leaves both at the stored
  // 1100 by 640. A NaN or negative scale falls back to 1.0, while width and height still apply.
  // Every case still answers 12.
  for (const Case& c : cases) {
    iplug::IByteChunk chunk;
    chunk.Put(c.w);
    chunk.Put(c.h);
    chunk.Put(c.s);
    TestPlug plug;
    EXPECT_EQ(plug.UnserializeEditorSize(chunk, 0), 12) << c.name;
    EXPECT_EQ(plug.GetEditorWidth(), c.wantW) << c.name;
    EXPECT_EQ(plug.GetEditorHeight(), c.wantH) << c.name;
    EXPECT_EQ(plug.GetEditorScale(), c.wantS) << c.name;
  }
}

TEST(IEditorDelegate, ShortEditorSizeAnswersMinusOne) {
  iplug::IByteChunk chunk;
  chunk.Put(std::int32_t{1300});
  chunk.Put(std::int32_t{800});
  TestPlug plug;
  // Eight bytes are short of the twelve needed, so the answer is -1 and the stored width stays
  // 1100.
  EXPECT_EQ(plug.UnserializeEditorSize(chunk, 0), -1);
  EXPECT_EQ(plug.GetEditorWidth(), 1100);
}

TEST(IEditorDelegate, OpenEditorIsSerialisedAndResizedAtOnce) {
  TestPlug plug;
  test_support::FakeEditorView view;
  view.width = 1000;
  view.height = 600;
  // With an open editor, SerializeEditorSize reports the view's own size instead of the stored
  // one.
  plug.SetOpenEditor(&view, nullptr);
  iplug::IByteChunk out;
  plug.SerializeEditorSize(out);
  std::int32_t w = 0;
  out.Get(&w, 0);
  EXPECT_EQ(w, 1000);

  iplug::IByteChunk in;
  in.Put(std::int32_t{1400});
  in.Put(std::int32_t{900});
  in.Put(1.0f);
  EXPECT_EQ(plug.UnserializeEditorSize(in, 0), 12);
  // Reading the size resizes the open view once, to 1400 by 900.
  EXPECT_EQ(view.resizes, 1);
  EXPECT_EQ(view.width, 1400);
  EXPECT_EQ(view.height, 900);
  EXPECT_EQ(plug.GetEditorWidth(), 1100);  // the stored size is for the next opening only
}

TEST(IEditorDelegate, AdoptedEditorIsOpenUntilReleasedAndOwnedMeanwhile) {
  TestPlug plug;
  auto owned = std::make_unique<test_support::FakeEditorView>();
  test_support::FakeEditorView* view = owned.get();
  // AdoptOpenEditor takes ownership. ReleaseOpenEditor hands back the same object and leaves no
  // open editor.
  plug.AdoptOpenEditor(std::move(owned), nullptr);
  EXPECT_EQ(plug.GetOpenEditor(), view);
  // A size change from the UI updates the stored width and scale.
  plug.EditorSizeChangedFromUI(1250, 700, 1.5f);
  EXPECT_EQ(plug.GetEditorWidth(), 1250);
  EXPECT_EQ(plug.GetEditorScale(), 1.5f);
  std::unique_ptr<iplug::IEditorView> back = plug.ReleaseOpenEditor();
  EXPECT_EQ(back.get(), view);
  EXPECT_EQ(plug.GetOpenEditor(), nullptr);
  EXPECT_EQ(plug.ReleaseOpenEditor(), nullptr) << "a second release finds nothing";
}

TEST(IPlugAPIBase, TimerTickRunsIdle) {
  TestPlug plug;
  // Each OnTimer call runs OnIdle once.
  plug.OnTimer();
  plug.OnTimer();
  EXPECT_EQ(plug.idles, 2);
}

struct CountingTimer : iplug::Timer {
  void Stop() override { ++stops; }
  // static, so the count can be read after the plug and its timer are destroyed.
  static inline int stops = 0;
};

TEST(IPlugAPIBase, TimerComesFromTheInstalledFactory) {
  iplug::Timer::Callback tick;
  int interval = 0;
  // The factory keeps the callback and interval so the test can fire the tick by hand and check
  // the period.
  iplug::Timer::SetFactory([&](iplug::Timer::Callback callback, int ms) {
    tick = std::move(callback);
    interval = ms;
    return std::make_unique<CountingTimer>();
  });
  {
    TestPlug plug;
    plug.CreateTimer();
    ASSERT_TRUE(tick);
    EXPECT_EQ(interval, 20);
    tick();
    EXPECT_EQ(plug.idles, 1);
  }
  // Destroying the plug stops its timer exactly once.
  EXPECT_EQ(CountingTimer::stops, 1);
  // The factory captures this test's locals by reference, so it is removed before they go out of
  // scope.
  iplug::Timer::SetFactory(nullptr);
}

TEST(IPlugAPIBase, DefaultEditorResizeStoresTheSizeOnlyWhenItChanges) {
  TestPlug plug;
  // 1100 by 640 is the configured size, so nothing changes and the call answers false.
  EXPECT_FALSE(plug.EditorResize(1100, 640));
  EXPECT_TRUE(plug.EditorResize(1200, 700));
  EXPECT_EQ(plug.GetEditorWidth(), 1200);
}

TEST(SysExData, RefusesMessagesThatDoNotFit) {
  std::vector<std::uint8_t> bytes(600, 0x42);
  iplug::SysExData data;
  // A 600-byte message is refused and a 512-byte one kept. The sizeof checks pin SysExData at 520
  // bytes and IMidiMsg at 8.
  EXPECT_FALSE(data.Assign({0, bytes.data(), 600}));
  EXPECT_TRUE(data.Assign({0, bytes.data(), 512}));
  EXPECT_EQ(data.View().size, 512);
  EXPECT_EQ(sizeof(iplug::SysExData), 520u);
  EXPECT_EQ(sizeof(iplug::IMidiMsg), 8u);
}

}  // namespace
