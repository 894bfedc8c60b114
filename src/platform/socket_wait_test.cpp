/*
 * Runs WaitForSocket and StopWaker on real loopback connections, through waits that end by data,
 * hang-up, stop and timeout.
 */
#include "platform/socket_wait.h"

#include <gtest/gtest.h>

#include <thread>

#include "base/stop.h"
#include "platform/descriptors.h"
#include "platform/stop_waker.h"
#include "testing/loopback.h"

namespace tarnwick::platform {
namespace {

using testing::CloseSocket;

// A connected pair over 127.0.0.1: the client end and the accepted end.
struct Pair {
  // The order of these members matters: the client needs the listener's port, and the accept takes
  // the connection the client has just made.
  testing::Listener listener;
  SocketHandle client = testing::ConnectLoopback(listener.Port());
  SocketHandle server = AcceptConnection(listener.Fd());
  ~Pair() {
    if (client != kNoSocket) CloseSocket(client);
    if (server != kNoSocket) CloseSocket(server);
  }
};

TEST(SocketWait, ReadyOnDataAndOnHangUpOtherwiseTimesOut) {
  Pair p;
  ASSERT_NE(p.client, kNoSocket);
  ASSERT_NE(p.server, kNoSocket);
  EXPECT_EQ(WaitForSocket(p.server, SocketEvent::Read, 10), SocketWait::TimedOut);
  // Nothing has been sent yet, so the send buffer has room and the wait ends at once.
  EXPECT_EQ(WaitForSocket(p.server, SocketEvent::Write, 10000), SocketWait::Ready);
  ASSERT_EQ(testing::WriteSocket(p.client, "x", 1), 1);
  EXPECT_EQ(WaitForSocket(p.server, SocketEvent::Read, 10000), SocketWait::Ready);
  char byte = 0;
  EXPECT_EQ(testing::ReadSocket(p.server, &byte, 1), 1);
  CloseSocket(p.client);
  // Marks this end as closed, so ~Pair does not close the same handle a second time.
  p.client = kNoSocket;
  EXPECT_EQ(WaitForSocket(p.server, SocketEvent::Read, 10000), SocketWait::Ready);
  // The hang-up was reported as Ready, and the read then returns 0 for the end of the stream.
  EXPECT_EQ(testing::ReadSocket(p.server, &byte, 1), 0);
}

TEST(StopWaker, AStopEndsAWaitOnASocket) {
  Pair p;
  ASSERT_NE(p.server, kNoSocket);
  {
    const StopWaker waker(StopToken{});
    EXPECT_EQ(waker.Fd(), kNoSocket) << "a token that cannot stop needs no socket";
  }
  StopSource stop;
  const StopWaker waker(stop.get_token());
  ASSERT_NE(waker.Fd(), kNoSocket);
  EXPECT_EQ(WaitForSocket(p.server, SocketEvent::Read, 10, waker.Fd()), SocketWait::TimedOut);
  // The stop may come before or during the unlimited wait below; either way only the waker can end
  // it, since nothing is sent to p.server.
  std::thread stopper([&] { stop.request_stop(); });
  EXPECT_EQ(WaitForSocket(p.server, SocketEvent::Read, -1, waker.Fd()), SocketWait::Woken);
  stopper.join();
  // Stays woken, and a waker made after the stop starts woken.
  EXPECT_EQ(WaitForSocket(p.server, SocketEvent::Read, -1, waker.Fd()), SocketWait::Woken);
  const StopWaker late(stop.get_token());
  EXPECT_EQ(WaitForSocket(p.server, SocketEvent::Read, -1, late.Fd()), SocketWait::Woken);
}

}  // namespace
}  // namespace tarnwick::platform
