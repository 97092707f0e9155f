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
  explicit EnvironmentVariable(std::string name) : name_(std::move(name)) {
    if (const char* s = ::getenv(name_.c_str())) {
      old_ = s;
      had_ = true;
    }
  }
  ~EnvironmentVariable() {
    if (had_)
      ::setenv(name_.c_str(), old_.c_str(), 1);
    else
      ::unsetenv(name_.c_str());
  }
  EnvironmentVariable(const EnvironmentVariable&) = delete;
  EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

  void Set(const std::string& value) { ::setenv(name_.c_str(), value.c_str(), 1); }

 private:
  std::string name_, old_;
  bool had_ = false;
};

}  // namespace test_support
