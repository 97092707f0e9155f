#pragma once
// Switches the process to a comma-decimal locale (de_DE.UTF-8, which .ci/install generates) for
// the guard's lifetime, both the C locale and the C++ global locale, and restores both after.

#include <clocale>
#include <locale>
#include <string>

namespace test_support {

class CommaDecimalLocale {
 public:
  CommaDecimalLocale() : previousCpp_(std::locale()) {
    if (const char* current = std::setlocale(LC_ALL, nullptr)) previousC_ = current;
    try {
      std::locale::global(std::locale("de_DE.UTF-8"));
      active_ = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    } catch (const std::runtime_error&) {
      active_ = false;
    }
  }
  ~CommaDecimalLocale() {
    std::locale::global(previousCpp_);
    std::setlocale(LC_ALL, previousC_.c_str());
  }
  CommaDecimalLocale(const CommaDecimalLocale&) = delete;
  CommaDecimalLocale& operator=(const CommaDecimalLocale&) = delete;

  // False when the locale is not installed; the test should fail, not pass unchecked.
  bool active() const { return active_; }

 private:
  std::locale previousCpp_;
  std::string previousC_ = "C";
  bool active_ = false;
};

}  // namespace test_support
