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
  void InitDouble(const char* name, double defaultVal, double minVal, double maxVal, double step,
                  const char* label = "", int flags = kFlagsNone, const char* group = "",
                  const ShapeLinear& shape = ShapeLinear(), EParamUnit unit = kUnitCustom,
                  DisplayFunc displayFunc = nullptr);
  void InitEnum(const char* name, int defaultVal, std::vector<std::string> items,
                int flags = kFlagsNone, const char* group = "");
  void InitBool(const char* name, bool defaultVal, const char* label = "",
                int flags = kFlagsNone, const char* group = "", const char* offText = "off",
                const char* onText = "on");

  // The current real (not normalised) value; any thread.
  double Value() const { return mValue.load(std::memory_order_relaxed); }
  int Int() const { return static_cast<int>(Value()); }
  bool Bool() const { return Value() >= 0.5; }

  // Stores the constrained value; a value that is not finite stores the default instead.
  void Set(double value) { mValue.store(Constrain(value), std::memory_order_relaxed); }
  void SetToDefault() { Set(mDefault); }
  void SetNormalized(double normalized) { Set(FromNormalized(normalized)); }

  double Constrain(double value) const;
  double ToNormalized(double value) const;
  double FromNormalized(double normalized) const;
  double GetNormalized() const { return ToNormalized(Value()); }

  EParamType Type() const { return mType; }
  const std::string& GetName() const { return mName; }
  const std::string& GetLabel() const { return mLabel; }
  const std::string& GetGroup() const { return mGroup; }
  EParamUnit Unit() const { return mUnit; }
  int GetFlags() const { return mFlags; }
  double GetDefault() const { return mDefault; }
  double GetMin() const { return mMin; }
  double GetMax() const { return mMax; }
  double GetStep() const { return mStep; }
  int NDisplayTexts() const { return static_cast<int>(mDisplayTexts.size()); }
  // The item text of an enumeration or switch value, empty when there is none.
  const std::string& GetDisplayText(int value) const;
  // The value as the interface shows it (item text, or the number in the C locale).
  std::string GetDisplay(double value) const;
  std::string GetDisplay() const { return GetDisplay(Value()); }

 private:
  void InitCommon(EParamType type, const char* name, double defaultVal, double minVal,
                  double maxVal, double step, const char* label, int flags, const char* group);

  EParamType mType = kTypeNone;
  EParamUnit mUnit = kUnitCustom;
  std::string mName, mLabel, mGroup;
  int mFlags = kFlagsNone;
  double mDefault = 0.0, mMin = 0.0, mMax = 1.0, mStep = 0.0;
  std::vector<std::string> mDisplayTexts;
  DisplayFunc mDisplayFunc;
  std::atomic<double> mValue{0.0};
};

}  // namespace iplug
