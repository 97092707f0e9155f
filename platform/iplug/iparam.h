#pragma once
// One automatable value of the plug-in. The value is stored atomically so that the audio and
// analysis threads may read it while the main thread sets it; every store is constrained (a
// stepped parameter is rounded to its step, then clamped to its range).

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace iplug {

class IParam {
 public:
  enum EParamType { kTypeNone, kTypeBool, kTypeInt, kTypeEnum, kTypeDouble };
  enum EParamUnit { kUnitPercentage, kUnitSeconds, kUnitMilliseconds, kUnitDB, kUnitCustom };
  enum EFlags { kFlagsNone = 0, kFlagCannotAutomate = 1, kFlagStepped = 2 };
  using DisplayFunc = std::function<void(double value, std::string& text)>;

  // The only mapping between normalised and real values the plug-in uses.
  struct ShapeLinear {};

  IParam() = default;
  IParam(const IParam&) = delete;
  IParam& operator=(const IParam&) = delete;

  // Main thread, while the plug-in is being built.
  void InitDouble(const char* paramName, double defaultVal, double minVal, double maxVal,
                  double paramStep, const char* paramLabel = "", int paramFlags = kFlagsNone,
                  const char* paramGroup = "", const ShapeLinear& shape = ShapeLinear(),
                  EParamUnit paramUnit = kUnitCustom, DisplayFunc paramDisplayFunc = nullptr);
  void InitEnum(const char* paramName, int defaultVal, std::vector<std::string> items,
                int paramFlags = kFlagsNone, const char* paramGroup = "");
  void InitBool(const char* paramName, bool defaultVal, const char* paramLabel = "",
                int paramFlags = kFlagsNone, const char* paramGroup = "",
                const char* offText = "off", const char* onText = "on");

  // The current real (not normalised) value; any thread.
  double Value() const { return stored.load(std::memory_order_relaxed); }
  int Int() const { return static_cast<int>(Value()); }
  bool Bool() const { return Value() >= 0.5; }

  // Stores the constrained value; a value that is not finite stores the default instead.
  void Set(double value) { stored.store(Constrain(value), std::memory_order_relaxed); }
  void SetToDefault() { Set(defaultValue); }
  void SetNormalized(double normalized) { Set(FromNormalized(normalized)); }

  double Constrain(double value) const;
  double ToNormalized(double value) const;
  double FromNormalized(double normalized) const;
  double GetNormalized() const { return ToNormalized(Value()); }

  EParamType Type() const { return type; }
  const std::string& GetName() const { return name; }
  const std::string& GetLabel() const { return label; }
  const std::string& GetGroup() const { return group; }
  EParamUnit Unit() const { return unit; }
  int GetFlags() const { return flags; }
  double GetDefault() const { return defaultValue; }
  double GetMin() const { return min; }
  double GetMax() const { return max; }
  double GetStep() const { return step; }
  int NDisplayTexts() const { return static_cast<int>(displayTexts.size()); }
  // The item text of an enumeration or switch value, empty when there is none.
  const std::string& GetDisplayText(int value) const;
  // The value as the interface shows it (item text, or the number in the C locale).
  std::string GetDisplay(double value) const;
  std::string GetDisplay() const { return GetDisplay(Value()); }

 private:
  void InitCommon(EParamType paramType, const char* paramName, double defaultVal, double minVal,
                  double maxVal, double paramStep, const char* paramLabel, int paramFlags,
                  const char* paramGroup);

  EParamType type = kTypeNone;
  EParamUnit unit = kUnitCustom;
  std::string name, label, group;
  int flags = kFlagsNone;
  double defaultValue = 0.0, min = 0.0, max = 1.0, step = 0.0;
  std::vector<std::string> displayTexts;
  DisplayFunc displayFunc;
  std::atomic<double> stored{0.0};
};

}  // namespace iplug
