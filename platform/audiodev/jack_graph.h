#pragma once
// Questions to a JACK server about its graph, each asked through a client made for it and closed
// again: which client names are taken, and where a client's input ports are connected. The
// audio library opens a JACK device by its position in a listing, which other clients change
// while it reads it, and connects the ports whose names merely contain the device's name: these
// answers tell what a stream was really connected to.

#include <string>
#include <vector>

namespace audiodev {

// Any thread; waits for the server (a busy one takes a while to make a client). A name for a
// new client that no client on the server holds now: `base` itself, else `base` with "-01",
// "-02", ... as the server itself would name it; empty when the server does not answer.
std::string FreeJackClientName(const std::string& base);

// Where the input ports of one client are connected.
struct JackInputSources {
  bool answered = false;             // the server answered the question
  int ports = 0;                     // the client's input ports
  int unconnected = 0;               // of them, those connected to nothing
  std::vector<std::string> clients;  // the clients the ports are connected to, each named once
};

// Any thread; waits for the server. Where the input ports of the client named `client` are
// connected.
JackInputSources JackInputSourcesOf(const std::string& client);

}  // namespace audiodev
