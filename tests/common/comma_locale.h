#pragma once
// Switches the process to another locale for the guard's lifetime, both the C locale and the C++
// global locale, and restores both after. CommaDecimalLocale is de_DE.UTF-8 (which .ci/install
// generates, as it does tr_TR.UTF-8).

#include <clocale>
#include <locale>
#include <stdexcept>
#include <string>

namespace test_support {

class ScopedLocale {
 public:
  explicit ScopedLocale(const char* name) : previousCpp(std::locale()) {
    if (const char* current = std::setlocale(LC_ALL, nullptr)) previousC = current;
    try {
      std::locale::global(std::locale(name));
      switched = std::setlocale(LC_ALL, name) != nullptr;
    } catch (const std::runtime_error&) {
      switched = false;
    }
  }
  ~ScopedLocale() {
    std::locale::global(previousCpp);
    std::setlocale(LC_ALL, previousC.c_str());
  }
  ScopedLocale(const ScopedLocale&) = delete;
  ScopedLocale& operator=(const ScopedLocale&) = delete;

  // False when the locale is not installed; the test should fail, not pass unchecked.
  bool active() const { return switched; }

 private:
  std::locale previousCpp;
  std::string previousC = "C";
  bool switched = false;
};

class CommaDecimalLocale : public ScopedLocale {
 public:
  CommaDecimalLocale() : ScopedLocale("de_DE.UTF-8") {}
};

}  // namespace test_support
