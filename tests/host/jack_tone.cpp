// A JACK client for the tests: plays a sine of the given frequency and level on two output
// ports, "out_1" and "out_2", until it is ended, so that a test can take a client away and bring
// it back. Prints "ready" once its ports are there.
// Usage: jack_tone CLIENT-NAME HZ DBFS (the server is JACK_DEFAULT_SERVER's).

#include <jack/jack.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>

namespace {

jack_port_t* ports[2] = {};
double phase = 0;
double step = 0;
double amplitude = 0;

int Process(jack_nframes_t frames, void*) {
  auto* left = static_cast<float*>(jack_port_get_buffer(ports[0], frames));
  auto* right = static_cast<float*>(jack_port_get_buffer(ports[1], frames));
  for (jack_nframes_t k = 0; k < frames; ++k) {
    left[k] = right[k] = static_cast<float>(amplitude * std::sin(phase));
    phase = std::fmod(phase + step, 2 * std::numbers::pi);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: jack_tone CLIENT-NAME HZ DBFS\n");
    return 2;
  }
  jack_client_t* client = jack_client_open(
      argv[1], static_cast<jack_options_t>(JackNoStartServer | JackUseExactName), nullptr);
  if (client == nullptr) {
    std::fprintf(stderr, "jack_tone: no JACK server, or the name is taken\n");
    return 1;
  }
  step = 2 * std::numbers::pi * std::atof(argv[2]) / jack_get_sample_rate(client);
  amplitude = std::pow(10.0, std::atof(argv[3]) / 20.0);
  ports[0] = jack_port_register(client, "out_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
  ports[1] = jack_port_register(client, "out_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
  if (ports[0] == nullptr || ports[1] == nullptr ||
      jack_set_process_callback(client, &Process, nullptr) != 0 || jack_activate(client) != 0) {
    std::fprintf(stderr, "jack_tone: the ports could not be made\n");
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  for (;;) ::pause();
}
