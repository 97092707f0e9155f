#pragma once
// The plug-in's parameters created from the table of ui/parameters.h.

#include <array>

#include "ui/parameters.h"

namespace iplug {
class IEditorDelegate;
class IParam;
}  // namespace iplug

namespace spectrum_plugin {

// The order in which the plug-in creates its parameters: 0..46, 48..61, then 47.
extern const std::array<int, kNumParams> kParamCreationOrder;

// Main thread, while the plug-in is being built: defines one parameter from its row.
void InitParameter(iplug::IParam& param, const ParamSpec& spec);
// Main thread, while the plug-in is being built: defines all 62, in creation order.
void InitParameters(iplug::IEditorDelegate& delegate);

}  // namespace spectrum_plugin
