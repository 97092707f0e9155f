/*
 * Checks the static parameter table kParamSpecs on its own: every row sits at its own index,
 * chosen enum constants name the right rows, names are unique, choices span their items, and
 * defaults lie within range. Two further tests check the creation order and the values that
 * InitParameters gives on an editor delegate.
 */
#include "plugin/parameters.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/iplug/ieditor_delegate.h"

namespace {

using spectrum_plugin::kParamSpecs;
using spectrum_plugin::ParamKind;

TEST(Parameters, RowsAreIndexedByTheirOwnIndex) {
  // A row at the wrong position reports its own name in the failure.
  for (int i = 0; i < kNumParams; ++i) EXPECT_EQ(kParamSpecs[i].index, i) << kParamSpecs[i].name;
}

TEST(Parameters, NamedIndicesMatchTheirNames) {
  struct Case {
    int index;
    const char* name;
  } cases[] = {{kSpectrumTilt, "Spectrum Tilt"},   {kVuReference, "VU Reference"},
               {kFftSize, "FFT Size"},             {kTuningA4, "Tuning A4"},
               {kVuPeakLed, "VU Peak LED"},        {kChannelFormat, "Channel Format"},
               {kStereoModulesShow, "Stereo Modules Show"}, {kSpectrumFill, "Spectrum Fill"},
               {kPhaseCorrelationHistory, "Phase Correlation History"}};
  for (const Case& c : cases) EXPECT_STREQ(kParamSpecs[c.index].name, c.name);
  // The table holds 62 parameters in all.
  EXPECT_EQ(kNumParams, 62);
}

TEST(Parameters, NamesAreUnique) {
  std::set<std::string> names;
  // insert reports false on a repeat, and the failure names the duplicate.
  for (const auto& spec : kParamSpecs) EXPECT_TRUE(names.insert(spec.name).second) << spec.name;
}

TEST(Parameters, ChoicesSpanTheirItemsAndDefaultsLieInRange) {
  for (const auto& spec : kParamSpecs) {
    if (spec.kind == ParamKind::Choice) {
      EXPECT_GE(spec.ItemCount(), 2) << spec.name;
      // A choice with n items runs from 0 to n minus 1, so three items give a max of 2. At least
      // two items are required.
      EXPECT_EQ(spec.maxValue, spec.ItemCount() - 1) << spec.name;
    }
    // The default range check applies to every kind, not only choices.
    EXPECT_GE(spec.defaultValue, spec.minValue) << spec.name;
    EXPECT_LE(spec.defaultValue, spec.maxValue) << spec.name;
  }
}

TEST(Parameters, SpectrumFillIsCreatedLast) {
  const auto& order = spectrum_plugin::kParamCreationOrder;
  // Creation order follows the indices up to 46, then skips 47. Position 60 holds 61, Spectrum
  // Fill closes the order, and 62 distinct values rule out repeats.
  EXPECT_EQ(order[46], 46);
  EXPECT_EQ(order[47], 48);
  EXPECT_EQ(order[60], 61);
  EXPECT_EQ(order[61], kSpectrumFill);
  std::set<int> all(order.begin(), order.end());
  EXPECT_EQ(all.size(), 62u);
}

TEST(Parameters, InitGivesEveryParameterItsDefaultKindAndTexts) {
  iplug::IEditorDelegate delegate(kNumParams);
  spectrum_plugin::InitParameters(delegate);
  struct Case {
    int index;
    double value;
    const char* display;
  } cases[] = {{kSpectrumTilt, 1.5, "1.5"},      {kVuReference, -18.0, "-18.0"},
               {kSpectrumChannel, 4, "Stereo L/R"}, {kFftSize, 2, "16384"},
               {kPeakHold, 1, "on"},             {kTuningA4, 440, "440"},
               {kLoudnessTarget, 0, "Streaming -14"}, {kChannelFormat, 0, "Auto"},
               {kSpectrumFill, 40, "40"},        {kStereoSpectrumSpeed, 3, "Fast"}};
  for (const Case& c : cases) {
    const iplug::IParam* p = delegate.GetParam(c.index);
    EXPECT_EQ(p->Value(), c.value) << p->GetName();
    EXPECT_EQ(p->GetDisplay(), c.display) << p->GetName();
  }
  EXPECT_EQ(delegate.GetParam(kHoldTime)->GetLabel(), "s");
  EXPECT_EQ(delegate.GetParam(kPeakHold)->Type(), iplug::IParam::kTypeBool);
  EXPECT_EQ(delegate.GetParam(kGlow)->Type(), iplug::IParam::kTypeEnum);
  EXPECT_EQ(delegate.GetParam(kScopeTime)->GetStep(), 1.0);
}

}  // namespace
