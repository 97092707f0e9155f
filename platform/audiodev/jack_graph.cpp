/*
 * Opens one JACK client of its own when constructed, never starting a server, and asks the server
 * everything through it. Every query answers empty when that client did not open. FreeClientName
 * probes candidate names by asking the server for their uuid. InputSourcesOf lists all audio input
 * ports, keeps those named "client:…", and gathers the distinct clients at the far end of their
 * connections.
 */
#include "platform/audiodev/jack_graph.h"

#include <jack/jack.h>

#include <algorithm>
#include <cstdio>

namespace audiodev {
namespace {

// Lists returned by jack_get_ports and jack_port_get_all_connections are released with jack_free.
struct FreeList {
  void operator()(const char** list) const { jack_free(list); }
};
using NameList = std::unique_ptr<const char*, FreeList>;

// A name counts as taken when the server has a uuid for it.
bool NameTaken(jack_client_t* client, const std::string& name) {
  char* uuid = jack_get_uuid_for_client_name(client, name.c_str());
  if (!uuid) return false;
  jack_free(uuid);
  return true;
}

// The client part of a port's full name ("client:port").
std::string ClientOfPort(const char* port) {
  const std::string name = port;
  // A name without ':' comes back whole.
  return name.substr(0, name.find(':'));
}

}  // namespace

struct JackGraph::Client {
  // Never starts a server.
  jack_client_t* handle = jack_client_open("quelmora-graph", JackNoStartServer, nullptr);
  ~Client() {
    if (handle) jack_client_close(handle);
  }
};

JackGraph::JackGraph() : jackClient(std::make_unique<Client>()) {}
JackGraph::~JackGraph() = default;

bool JackGraph::answers() const { return jackClient->handle != nullptr; }

std::string JackGraph::FreeClientName(const std::string& base) const {
  if (!answers()) return {};
  if (!NameTaken(jackClient->handle, base)) return base;
  // Tries "-01" through "-99", which fit the 8-byte buffer. When all are taken the result is
  // empty, the same as with no server.
  for (int n = 1; n < 100; ++n) {
    char suffix[8];
    std::snprintf(suffix, sizeof suffix, "-%02d", n);
    if (!NameTaken(jackClient->handle, base + suffix)) return base + suffix;
  }
  return {};
}

JackInputSources JackGraph::InputSourcesOf(const std::string& client) const {
  JackInputSources sources;
  if (!answers()) return sources;
  jack_client_t* asking = jackClient->handle;
  sources.answered = true;
  // Every input port, its client told by its name's prefix: a name is no pattern here.
  const NameList ports(jack_get_ports(asking, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput));
  const std::string prefix = client + ":";
  for (const char** port = ports.get(); port && *port; ++port) {
    // rfind at position 0 is a prefix test. The trailing ':' keeps "mic" from matching "mic2:in".
    if (std::string(*port).rfind(prefix, 0) != 0) continue;
    ++sources.ports;
    const NameList connections(
        jack_port_get_all_connections(asking, jack_port_by_name(asking, *port)));
    // A null or empty connection list counts the port as unconnected.
    if (!connections || !*connections.get()) ++sources.unconnected;
    for (const char** other = connections.get(); other && *other; ++other) {
      const std::string name = ClientOfPort(*other);
      if (std::find(sources.clients.begin(), sources.clients.end(), name) == sources.clients.end())
        sources.clients.push_back(name);
    }
  }
  return sources;
}

}  // namespace audiodev
