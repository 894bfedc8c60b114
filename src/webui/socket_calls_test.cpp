#include "webui/socket_calls.h"

#include <gtest/gtest.h>

#include <string>

#include "base/stop.h"
#include "platform/descriptors.h"
#include "platform/socket_wait.h"
#include "testing/loopback.h"
#include "testing/wait.h"
#include "webui/client_watch.h"
#include "webui/connection.h"

namespace tarnwick::webui {
namespace {

using platform::kNoSocket;

TEST(SocketCalls, MovesBytesWithoutWaitingAndTellsBothEnds) {
  const testing::Listener listener;
  const SocketHandle client = testing::ConnectLoopback(listener.Port());
  ASSERT_NE(client, kNoSocket);
  const SocketHandle server = platform::AcceptConnection(listener.Fd());
  ASSERT_NE(server, kNoSocket);
  PrepareConnection(server);

  char buf[8] = {};
  EXPECT_EQ(ReceiveSome(server, buf, sizeof buf), kSocketRetry) << "nothing has arrived yet";
  ASSERT_EQ(testing::WriteSocket(client, "ping", 4), 4);
  ASSERT_EQ(platform::WaitForSocket(server, platform::SocketEvent::Read, 10000),
            platform::SocketWait::Ready);
  EXPECT_EQ(ReceiveSome(server, buf, sizeof buf), 4);
  EXPECT_EQ(std::string(buf, 4), "ping");
  EXPECT_EQ(SendSome(server, "pong", 4), 4);

  std::string ip;
  int port = 0;
  OwnAddress(server, ip, port);
  EXPECT_EQ(ip, "127.0.0.1");
  EXPECT_EQ(port, listener.Port());
  PeerAddress(server, ip, port);
  EXPECT_EQ(ip, "127.0.0.1");
  EXPECT_NE(port, listener.Port());

  // After a shutdown the peer reads what was sent, then the end of the stream.
  ShutdownSocket(server);
  std::string got;
  for (long n; (n = testing::ReadSocket(client, buf, sizeof buf)) > 0;)
    got.append(buf, static_cast<std::size_t>(n));
  EXPECT_EQ(got, "pong");
  CloseSocket(server);
  testing::CloseSocket(client);
}

TEST(ClientHangupWatch, FiresOnceTheClientCloses) {
  const testing::Listener listener;
  StopSource served;
  bool hung_up = false;
  ConnectionSet set(ConnectionLimits{}, [&](Connection&) {
    const ClientHangupWatch watch;
    const StopToken token = watch.Token();
    hung_up = testing::WaitUntil([&] { return token.stop_requested(); });
    served.request_stop();
  });
  const SocketHandle client = testing::ConnectLoopback(listener.Port());
  ASSERT_NE(client, kNoSocket);
  const SocketHandle server = platform::AcceptConnection(listener.Fd());
  ASSERT_NE(server, kNoSocket);
  PrepareConnection(server);
  set.Admit(server);
  testing::CloseSocket(client);
  set.WaitIdle();
  EXPECT_TRUE(served.stop_requested());
  EXPECT_TRUE(hung_up);
}

}  // namespace
}  // namespace tarnwick::webui
