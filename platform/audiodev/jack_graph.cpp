#include "platform/audiodev/jack_graph.h"

#include <jack/jack.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace audiodev {
namespace {

struct CloseClient {
  void operator()(jack_client_t* client) const { jack_client_close(client); }
};
using Client = std::unique_ptr<jack_client_t, CloseClient>;

// A client of our own for one question; never starts a server.
Client AskingClient() {
  return Client(jack_client_open("quelmora-graph", JackNoStartServer, nullptr));
}

struct FreeList {
  void operator()(const char** list) const { jack_free(list); }
};
using NameList = std::unique_ptr<const char*, FreeList>;

bool NameTaken(jack_client_t* client, const std::string& name) {
  char* uuid = jack_get_uuid_for_client_name(client, name.c_str());
  if (!uuid) return false;
  jack_free(uuid);
  return true;
}

// The client part of a port's full name ("client:port").
std::string ClientOfPort(const char* port) {
  const std::string name = port;
  return name.substr(0, name.find(':'));
}

}  // namespace

std::string FreeJackClientName(const std::string& base) {
  const Client client = AskingClient();
  if (!client) return {};
  if (!NameTaken(client.get(), base)) return base;
  for (int n = 1; n < 100; ++n) {
    char suffix[8];
    std::snprintf(suffix, sizeof suffix, "-%02d", n);
    if (!NameTaken(client.get(), base + suffix)) return base + suffix;
  }
  return {};
}

JackInputSources JackInputSourcesOf(const std::string& client) {
  JackInputSources sources;
  const Client asking = AskingClient();
  if (!asking) return sources;
  sources.answered = true;
  // Every input port, its client told by its name's prefix: a name is no pattern here.
  const NameList ports(
      jack_get_ports(asking.get(), nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput));
  const std::string prefix = client + ":";
  for (const char** port = ports.get(); port && *port; ++port) {
    if (std::string(*port).rfind(prefix, 0) != 0) continue;
    ++sources.ports;
    const NameList connections(
        jack_port_get_all_connections(asking.get(), jack_port_by_name(asking.get(), *port)));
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
