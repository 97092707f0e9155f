/*
 * Sets up a parameter's range, step and item texts, and converts between real, normalised and
 * displayed values. All three Init functions funnel into InitCommon, and every conversion passes
 * through Constrain.
 */
#include "platform/iplug/iparam.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace iplug {

void IParam::InitCommon(EParamType paramType, const char* paramName, double defaultVal,
                        double minVal, double maxVal, double paramStep, const char* paramLabel,
                        int paramFlags, const char* paramGroup) {
  type = paramType;
  name = paramName ? paramName : "";
  label = paramLabel ? paramLabel : "";
  group = paramGroup ? paramGroup : "";
  flags = paramFlags;
  // Reversed bounds are swapped, so min <= max holds for the clamps below.
  min = std::min(minVal, maxVal);
  max = std::max(minVal, maxVal);
  // A step that is not a positive finite number becomes 0, meaning continuous.
  step = paramStep > 0.0 && std::isfinite(paramStep) ? paramStep : 0.0;
  defaultValue = min;  // Constrain falls back to the default for a non-finite default.
  // With a NaN default, Constrain answers the min set just above, so a range of 0..10 gets a
  // default of 0.
  defaultValue = Constrain(defaultVal);
  SetToDefault();
}

void IParam::InitDouble(const char* paramName, double defaultVal, double minVal, double maxVal,
                        double paramStep, const char* paramLabel, int paramFlags,
                        const char* paramGroup, const ShapeLinear&, EParamUnit paramUnit,
                        DisplayFunc paramDisplayFunc) {
  // Cleared so that GetDisplay formats the number, or calls the display function, instead of
  // showing item texts.
  displayTexts.clear();
  InitCommon(kTypeDouble, paramName, defaultVal, minVal, maxVal, paramStep, paramLabel, paramFlags,
             paramGroup);
  unit = paramUnit;
  displayFunc = std::move(paramDisplayFunc);
}

void IParam::InitEnum(const char* paramName, int defaultVal, std::vector<std::string> items,
                      int paramFlags, const char* paramGroup) {
  // Taken before items is moved from; an empty list gives the range 0..0, three items give 0..2.
  const double last = items.empty() ? 0.0 : static_cast<double>(items.size() - 1);
  displayTexts = std::move(items);
  InitCommon(kTypeEnum, paramName, defaultVal, 0.0, last, 1.0, "", paramFlags | kFlagStepped,
             paramGroup);
  unit = kUnitCustom;
}

void IParam::InitBool(const char* paramName, bool defaultVal, const char* paramLabel,
                      int paramFlags, const char* paramGroup, const char* offText,
                      const char* onText) {
  displayTexts = {offText ? offText : "", onText ? onText : ""};
  InitCommon(kTypeBool, paramName, defaultVal ? 1.0 : 0.0, 0.0, 1.0, 1.0, paramLabel,
             paramFlags | kFlagStepped, paramGroup);
  unit = kUnitCustom;
}

double IParam::Constrain(double value) const {
  if (!std::isfinite(value)) return defaultValue;
  if (step > 0.0) {
    // The grid counts from zero, not from min; with step 0.1, 1.53 becomes round(15.3) * 0.1 =
    // 1.5000000000000002 before the snap below.
    value = std::round(value / step) * step;
    // Multiples of decimal steps such as 0.1 land a rounding error off the decimal value;
    // snapping to a fine grid keeps 1.5 from becoming 1.5000000000000002.
    const double snapped = std::round(value * 1e9) / 1e9;
    if (std::isfinite(snapped)) value = snapped;
  }
  return std::clamp(value, min, max);
}

double IParam::ToNormalized(double value) const {
  // A range of a single value has no width to divide by, so it maps to 0.
  if (max <= min) return 0.0;
  return std::clamp((Constrain(value) - min) / (max - min), 0.0, 1.0);
}

double IParam::FromNormalized(double normalized) const {
  if (!std::isfinite(normalized)) return defaultValue;
  // With range 0..2 and step 1, a normalised 0.6 gives 1.2, which rounds to 1.
  return Constrain(min + std::clamp(normalized, 0.0, 1.0) * (max - min));
}

const std::string& IParam::GetDisplayText(int value) const {
  static const std::string none;
  if (value < 0 || value >= NDisplayTexts()) return none;
  return displayTexts[static_cast<std::size_t>(value)];
}

std::string IParam::GetDisplay(double value) const {
  // The value is constrained before truncation, so a switch at 0.7 rounds to 1 and shows its on
  // text.
  if (!displayTexts.empty()) return GetDisplayText(static_cast<int>(Constrain(value)));
  std::string text;
  if (displayFunc) {
    displayFunc(value, text);
    return text;
  }
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed,
                                    step >= 1.0 ? 0 : (step >= 0.1 || step == 0.0 ? 1 : 2));
  return std::string(buffer, result.ptr);
}

}  // namespace iplug
