#include "platform/iplug/iparam.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace iplug {

void IParam::InitCommon(EParamType type, const char* name, double defaultVal, double minVal,
                        double maxVal, double step, const char* label, int flags,
                        const char* group) {
  mType = type;
  mName = name ? name : "";
  mLabel = label ? label : "";
  mGroup = group ? group : "";
  mFlags = flags;
  mMin = std::min(minVal, maxVal);
  mMax = std::max(minVal, maxVal);
  mStep = step > 0.0 && std::isfinite(step) ? step : 0.0;
  mDefault = mMin;  // Constrain falls back to the default for a non-finite default.
  mDefault = Constrain(defaultVal);
  SetToDefault();
}

void IParam::InitDouble(const char* name, double defaultVal, double minVal, double maxVal,
                        double step, const char* label, int flags, const char* group,
                        const ShapeLinear&, EParamUnit unit, DisplayFunc displayFunc) {
  mDisplayTexts.clear();
  InitCommon(kTypeDouble, name, defaultVal, minVal, maxVal, step, label, flags, group);
  mUnit = unit;
  mDisplayFunc = std::move(displayFunc);
}

void IParam::InitEnum(const char* name, int defaultVal, std::vector<std::string> items, int flags,
                      const char* group) {
  const double last = items.empty() ? 0.0 : static_cast<double>(items.size() - 1);
  mDisplayTexts = std::move(items);
  InitCommon(kTypeEnum, name, defaultVal, 0.0, last, 1.0, "", flags | kFlagStepped, group);
  mUnit = kUnitCustom;
}

void IParam::InitBool(const char* name, bool defaultVal, const char* label, int flags,
                      const char* group, const char* offText, const char* onText) {
  mDisplayTexts = {offText ? offText : "", onText ? onText : ""};
  InitCommon(kTypeBool, name, defaultVal ? 1.0 : 0.0, 0.0, 1.0, 1.0, label,
             flags | kFlagStepped, group);
  mUnit = kUnitCustom;
}

double IParam::Constrain(double value) const {
  if (!std::isfinite(value)) return mDefault;
  if (mStep > 0.0) {
    value = std::round(value / mStep) * mStep;
    // Multiples of decimal steps such as 0.1 land a rounding error off the decimal value;
    // snapping to a fine grid keeps 1.5 from becoming 1.5000000000000002.
    const double snapped = std::round(value * 1e9) / 1e9;
    if (std::isfinite(snapped)) value = snapped;
  }
  return std::clamp(value, mMin, mMax);
}

double IParam::ToNormalized(double value) const {
  if (mMax <= mMin) return 0.0;
  return std::clamp((Constrain(value) - mMin) / (mMax - mMin), 0.0, 1.0);
}

double IParam::FromNormalized(double normalized) const {
  if (!std::isfinite(normalized)) return mDefault;
  return Constrain(mMin + std::clamp(normalized, 0.0, 1.0) * (mMax - mMin));
}

const std::string& IParam::GetDisplayText(int value) const {
  static const std::string none;
  if (value < 0 || value >= NDisplayTexts()) return none;
  return mDisplayTexts[static_cast<std::size_t>(value)];
}

std::string IParam::GetDisplay(double value) const {
  if (!mDisplayTexts.empty()) return GetDisplayText(static_cast<int>(Constrain(value)));
  std::string text;
  if (mDisplayFunc) {
    mDisplayFunc(value, text);
    return text;
  }
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed,
                                    mStep >= 1.0 ? 0 : (mStep >= 0.1 || mStep == 0.0 ? 1 : 2));
  return std::string(buffer, result.ptr);
}

}  // namespace iplug
