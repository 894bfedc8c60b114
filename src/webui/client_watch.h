// Tells a long handler (the LAN scan) that its client went away, so the work stops then rather
// than at its own deadline. It watches the connection this thread serves; outside a served
// connection (the router called directly) its token never fires.
#pragma once

#include <optional>
#include <thread>

#include "base/stop.h"
#include "platform/socket_handle.h"
#include "platform/stop_waker.h"

namespace tarnwick::webui {

class ClientHangupWatch {
 public:
  ClientHangupWatch();
  ClientHangupWatch(const ClientHangupWatch&) = delete;
  ClientHangupWatch& operator=(const ClientHangupWatch&) = delete;
  ~ClientHangupWatch();

  // Fires once the client has closed or reset its side of the connection.
  StopToken Token() const { return hung_up_.get_token(); }

 private:
  StopSource hung_up_;
  StopSource ended_;                         // asked when the watch is to end
  std::optional<platform::StopWaker> wake_;  // readable once ended_ is asked
  std::thread watcher_;
};

// The system's part of the watch: blocks until the client on `sock` hangs up (true) or `wake`
// turns readable (false). Bytes the client sends after its request end the watch too: they keep
// the socket readable, so an end of the stream could no longer be told from them.
bool WaitForClientHangup(platform::SocketHandle sock, platform::SocketHandle wake);

}  // namespace tarnwick::webui
