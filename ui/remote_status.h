#pragma once
// What the remote display says of itself: the plug-in reads it from its server, the view hands
// it to the model unchanged, and the REMOTE page shows it.

#include <cstdint>
#include <string>

namespace spectrum_ui {

struct RemoteStatus {
  bool running = false;      // the server is serving (its port is not 0)
  std::int32_t port = 0;     // the port served, 0 when not serving
  std::int32_t clients = 0;  // connected clients
  std::string address;       // dotted IPv4 address of this computer
  std::string serverText;    // the server's status text
  std::string localName;     // this computer's local network name, ending ".local"

  // Thread-neutral: "http://address:port", or empty without an address or a port.
  std::string Url() const;
};

}  // namespace spectrum_ui
