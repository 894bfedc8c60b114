// Tells a long handler (the LAN scan) that its client went away, so the work stops then rather
// than at its own deadline. It watches the connection this thread serves; outside a served
// connection (the router called directly) its token never fires.
#pragma once

#include <thread>

#include "base/stop.h"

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
  int wake_[2] = {-1, -1};  // written to end the watch
  std::thread watcher_;
};

}  // namespace tarnwick::webui
