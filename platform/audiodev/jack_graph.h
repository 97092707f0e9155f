#pragma once
// Questions to a JACK server about its graph, asked through a client of our own made for them:
// which client names are taken, and where a client's input ports are connected. The audio
// library opens a JACK device by its position in a listing, which other clients change while it
// reads it, and connects the ports whose names merely contain the device's name: these answers
// tell what a stream was really connected to.

#include <memory>
#include <string>
#include <vector>

namespace audiodev {

// Where the input ports of one client are connected.
struct JackInputSources {
  bool answered = false;             // the server answered the question
  int ports = 0;                     // the client's input ports
  int unconnected = 0;               // of them, those connected to nothing
  std::vector<std::string> clients;  // the clients the ports are connected to, each named once
};

// A client of ours on the JACK server that the environment names, for questions only (it has
// no ports, so no listing shows it). Any one thread at a time; each call waits for the server.
class JackGraph {
 public:
  // Makes the client; a server that does not answer leaves it without (answers() is false). A
  // busy server takes a while to make a client.
  JackGraph();
  ~JackGraph();
  JackGraph(const JackGraph&) = delete;
  JackGraph& operator=(const JackGraph&) = delete;

  bool answers() const;
  // A name for a new client that no client on the server holds now: `base` itself, else `base`
  // with "-01", "-02", ... as the server itself would name it; empty without an answer.
  std::string FreeClientName(const std::string& base) const;
  // Where the input ports of the client named `client` are connected.
  JackInputSources InputSourcesOf(const std::string& client) const;

 private:
  struct Client;
  std::unique_ptr<Client> jackClient;
};

}  // namespace audiodev
