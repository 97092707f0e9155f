#pragma once
// The ALSA back end for tests: kernel sound devices cannot exist here, so ALSA's default device
// is made a device of type pulse, which reaches the test's own PulseAudio (the one PULSE_SERVER
// names) as a program reaches a sound card. The definition lives in a file of the test's own,
// added to ALSA's configuration path while this object lives; ALSA reads its configuration again
// whenever that path changes.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace test_support {

class AlsaOverPulse {
 public:
  // `source` is the name of the server's source the device records.
  explicit AlsaOverPulse(const std::string& source) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quelmora-alsa-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    folder = pattern;
    const std::string file = folder + "/asound.conf";
    std::ofstream(file, std::ios::binary)
        << "pcm.!default {\n  type pulse\n  device \"" << source << "\"\n}\n"
        << "ctl.!default {\n  type pulse\n}\n";
    if (const char* s = ::getenv("ALSA_CONFIG_PATH")) oldConfigPath = s, hadConfigPath = true;
    ::setenv("ALSA_CONFIG_PATH", (std::string(kSystemConfig) + ":" + file).c_str(), 1);
  }
  ~AlsaOverPulse() {
    if (hadConfigPath)
      ::setenv("ALSA_CONFIG_PATH", oldConfigPath.c_str(), 1);
    else
      ::unsetenv("ALSA_CONFIG_PATH");
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  AlsaOverPulse(const AlsaOverPulse&) = delete;
  AlsaOverPulse& operator=(const AlsaOverPulse&) = delete;

  // The name the program lists ALSA's default device under.
  static constexpr const char* kDevice = "default";

 private:
  static constexpr const char* kSystemConfig = "/usr/share/alsa/alsa.conf";
  std::string folder, oldConfigPath;
  bool hadConfigPath = false;
};

}  // namespace test_support
