#pragma once
// The process's PULSE_SERVER, which every sound-server client of the process follows, pointed
// at a test's own server while one of these lives, and given back the value it had before (or
// none) at the end.

#include <stdlib.h>

#include <string>

namespace test_support {

class PulseServerVariable {
 public:
  PulseServerVariable() {
    if (const char* s = ::getenv("PULSE_SERVER")) {
      old_ = s;
      had_ = true;
    }
  }
  ~PulseServerVariable() {
    if (had_)
      ::setenv("PULSE_SERVER", old_.c_str(), 1);
    else
      ::unsetenv("PULSE_SERVER");
  }
  PulseServerVariable(const PulseServerVariable&) = delete;
  PulseServerVariable& operator=(const PulseServerVariable&) = delete;

  // Points the process at `server` ("unix:/path").
  void Point(const std::string& server) { ::setenv("PULSE_SERVER", server.c_str(), 1); }

 private:
  std::string old_;
  bool had_ = false;
};

}  // namespace test_support
