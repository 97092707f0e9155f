#pragma once
// A variable of the process's environment that a test's server points the process at (the
// sound server's PULSE_SERVER, JACK's JACK_DEFAULT_SERVER), given back the value it had before
// (or none) when this ends.

#include <stdlib.h>

#include <string>
#include <utility>

namespace test_support {

class EnvironmentVariable {
 public:
  explicit EnvironmentVariable(std::string name) : variableName(std::move(name)) {
    if (const char* s = ::getenv(variableName.c_str())) {
      oldValue = s;
      hadValue = true;
    }
  }
  ~EnvironmentVariable() {
    if (hadValue)
      ::setenv(variableName.c_str(), oldValue.c_str(), 1);
    else
      ::unsetenv(variableName.c_str());
  }
  EnvironmentVariable(const EnvironmentVariable&) = delete;
  EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

  void Set(const std::string& value) { ::setenv(variableName.c_str(), value.c_str(), 1); }

 private:
  std::string variableName, oldValue;
  bool hadValue = false;
};

}  // namespace test_support
