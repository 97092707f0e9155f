/*
 * Creates every plug-in parameter from its table row, in a fixed order that moves the
 * spectrum-fill parameter to the end. Each row's kind picks the number, choice or switch
 * initialiser.
 */
#include "plugin/parameter_init.h"

#include <string>
#include <vector>

#include "platform/iplug/ieditor_delegate.h"

namespace spectrum_plugin {

// Every index except kSpectrumFill is copied in ascending order, and n then stands at kNumParams -
// 1, so the last slot takes kSpectrumFill and the array is exactly full.
const std::array<int, kNumParams> kParamCreationOrder = [] {
  std::array<int, kNumParams> order{};
  int n = 0;
  for (int i = 0; i < kNumParams; ++i)
    if (i != kSpectrumFill) order[static_cast<std::size_t>(n++)] = i;
  order[static_cast<std::size_t>(n)] = kSpectrumFill;
  return order;
}();

void InitParameter(iplug::IParam& param, const ParamSpec& spec) {
  switch (spec.kind) {
    case ParamKind::Number:
      param.InitDouble(spec.name, spec.defaultValue, spec.minValue, spec.maxValue, spec.step,
                       spec.label);
      break;
    case ParamKind::Choice: {
      std::vector<std::string> items;
      for (int i = 0; i < spec.ItemCount(); ++i)
        items.emplace_back(spec.items[static_cast<std::size_t>(i)]);
      param.InitEnum(spec.name, static_cast<int>(spec.defaultValue), std::move(items));
      break;
    }
    case ParamKind::Switch:
      // A switch is on by default when its row's default is 0.5 or more.
      param.InitBool(spec.name, spec.defaultValue >= 0.5, spec.label);
      break;
  }
}

void InitParameters(iplug::IEditorDelegate& delegate) {
  for (int index : kParamCreationOrder) {
    if (iplug::IParam* param = delegate.GetParam(index))
      InitParameter(*param, kParamSpecs[static_cast<std::size_t>(index)]);
  }
}

}  // namespace spectrum_plugin
