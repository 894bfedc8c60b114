#include "webui/client_watch.h"

#include <system_error>

#include "webui/connection.h"

namespace tarnwick::webui {

ClientHangupWatch::ClientHangupWatch() {
  const Connection* conn = Connection::Current();
  if (conn == nullptr) return;
  wake_.emplace(ended_.get_token());
  if (wake_->Fd() == platform::kNoSocket) return;
  try {
    watcher_ = std::thread([this, sock = conn->Socket(), wake = wake_->Fd()] {
      if (WaitForClientHangup(sock, wake)) hung_up_.request_stop();
    });
  } catch (const std::system_error&) {  // NOLINT(bugprone-empty-catch)
    // Without a watcher the work simply runs to its own deadline.
  }
}

ClientHangupWatch::~ClientHangupWatch() {
  if (!watcher_.joinable()) return;
  ended_.request_stop();
  watcher_.join();
}

}  // namespace tarnwick::webui
