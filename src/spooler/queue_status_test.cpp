/*
 * Checks how queue attributes map to a state and a detail text, then how the scheduler query
 * fails. The mapping test works on plain values and needs no scheduler. The query tests point
 * CUPS_SERVER at a missing socket, a refusing port or a listener with a full queue, so none of
 * them depends on a running CUPS. HOME goes to a temporary directory because libcups also looks
 * there for per-user settings. Together they pin the error text and the split between Refused and
 * Timeout.
 */
#include "spooler/queue_status.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace tarnwick::spooler {
namespace {

// Each row is a full QueueAttributes value with the exact text expected for it, so a change of
// wording in the mapping fails here as well as a change of state.
TEST(QueueStatus, MapsStateAndReasons) {
  struct Case {
    const char* name;
    // Filled in member order: state number, reasons, message, accepting. {3, {}, "", false} is an
    // idle queue that rejects jobs.
    QueueAttributes queue;
    PrinterState state;
    // The whole text: the keyword that decided the state stands in brackets, and a message from
    // the queue follows a colon with its outer spaces trimmed.
    const char* detail;
  };
  // In "paper beats the rest" the deciding media-empty comes last of four reasons, and in "offline
  // beats paused" offline-report comes second, so the rank of a reason must decide and not its
  // place in the list.
  const Case kCases[] = {
      {"idle", {3, {}, "", true}, PrinterState::Ready, "ready"},
      {"printing", {4, {}, "", true}, PrinterState::Ready, "ready (printing)"},
      {"warnings only",
       {3, {"toner-low-warning", "cups-missing-filter-warning"}, "", true},
       PrinterState::Ready,
       "ready"},
      {"connecting is no fault",
       {4, {"connecting-to-device"}, "", true},
       PrinterState::Ready,
       "ready (printing)"},
      {"stopped by cupsdisable", {5, {"paused"}, "", true}, PrinterState::Paused, "queue paused"},
      {"stopped with a message",
       {5, {"paused"}, "  Stopped by the shop  ", true},
       PrinterState::Paused,
       "queue paused: Stopped by the shop"},
      {"stopped, no reason", {5, {}, "", true}, PrinterState::Paused, "queue paused"},
      {"rejecting jobs", {3, {}, "", false}, PrinterState::Paused, "queue rejects jobs"},
      {"hold new jobs", {3, {"hold-new-jobs"}, "", true}, PrinterState::Paused, "queue paused"},
      {"media empty",
       {3, {"media-empty-error"}, "", true},
       PrinterState::PaperOut,
       "paper out (media-empty-error)"},
      {"media empty report",
       {4, {"media-empty-report"}, "", true},
       PrinterState::PaperOut,
       "paper out (media-empty-report)"},
      {"media needed",
       {4, {"media-needed-warning"}, "", true},
       PrinterState::PaperOut,
       "paper out (media-needed-warning)"},
      {"offline report",
       {4, {"offline-report"}, "The printer is not responding.", true},
       PrinterState::Offline,
       "offline (offline-report): The printer is not responding."},
      {"shutdown", {5, {"shutdown"}, "", true}, PrinterState::Offline, "offline (shutdown)"},
      {"an error reason",
       {5, {"media-jam-error"}, "", true},
       PrinterState::Error,
       "error (media-jam-error)"},
      {"a bare hardware fault",
       {5, {"cover-open"}, "", true},
       PrinterState::Error,
       "error (cover-open)"},
      {"other is no fault", {3, {"other"}, "", true}, PrinterState::Ready, "ready"},
      // Several at once: paper out, then error, then offline, then paused.
      {"paper beats the rest",
       {5, {"paused", "offline-report", "door-open-error", "media-empty"}, "", true},
       PrinterState::PaperOut,
       "paper out (media-empty)"},
      {"error beats offline",
       {5, {"offline-report", "toner-empty-error", "paused"}, "", true},
       PrinterState::Error,
       "error (toner-empty-error)"},
      {"offline beats paused",
       {5, {"paused", "offline-report"}, "", true},
       PrinterState::Offline,
       "offline (offline-report)"},
  };
  for (const Case& c : kCases) {
    // Names the row in a failure. The checks below are EXPECTs, so one bad row does not hide the
    // rows after it.
    SCOPED_TRACE(c.name);
    const PrinterStatus s = MapQueueState(c.queue);
    // Compared as words so that a failure prints readable states.
    EXPECT_EQ(StateWord(s.state), StateWord(c.state));
    EXPECT_EQ(s.detail, c.detail);
  }
}

// The queue name holds a space, which shows that the message puts it in quotes.
TEST(QueueStatus, NoSchedulerFailsWithTheQueueName) {
  const testing::TempDir dir("tarnwick-nocups");
  testing::ScopedEnv env;
  // libcups takes a path here as a local socket. Nothing creates that file in the temporary
  // directory, so the connect fails at once.
  env.Set("CUPS_SERVER", (dir / "no-such.sock").string());
  env.Set("HOME", dir.Str());
  const auto r = QueryQueueStatus("Front Desk");
  ASSERT_FALSE(r.has_value());
  // The text is compared whole, so the server must be named exactly as CUPS_SERVER gave it.
  EXPECT_EQ(r.error().message,
            "CUPS status of \"Front Desk\" failed: cannot connect to the "
            "scheduler at " +
                (dir / "no-such.sock").string());
}

// No scheduler to ask is a refusal, whichever way the server is named.
TEST(QueueStatus, NoSchedulerIsARefusal) {
  const testing::TempDir dir("tarnwick-nocups");
  // A missing socket file and a closed TCP port fail with different system errors, yet both must
  // come out as Refused. Port 1 on loopback normally has no listener.
  for (const std::string& server : {(dir / "no-such.sock").string(), std::string("127.0.0.1:1")}) {
    SCOPED_TRACE(server);
    // Made anew in each turn, so one server's settings are not shared with the next turn.
    testing::ScopedEnv env;
    env.Set("CUPS_SERVER", server);
    env.Set("HOME", dir.Str());
    // Two seconds is only an upper bound: a refusal has to arrive before it, since a wait that
    // runs out is reported as Timeout.
    const auto r = QueryQueueAttributes("Front Desk", std::chrono::milliseconds(2000));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind, ErrorKind::Refused) << r.error().message;
  }
}

// A scheduler whose accept queue is full never completes a connection: the wait runs out.
TEST(QueueStatus, SchedulerThatNeverAcceptsIsATimeout) {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  // The port stays zero, so bind picks a free one and parallel test runs do not collide.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // With a backlog of 0 Linux still completes one connection. The filler below takes that place,
  // and the query's own handshake then stays unfinished.
  ASSERT_EQ(::listen(listener, 0), 0);
  // getsockname writes the chosen port into `addr`. It has to run before the filler connects and
  // before CUPS_SERVER is built, as both read the port from there.
  socklen_t len = sizeof addr;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  const int filler = ::socket(AF_INET, SOCK_STREAM, 0);  // takes the only place in the queue
  // Succeeds although nobody calls accept, because the kernel completes the handshake by itself.
  ASSERT_EQ(::connect(filler, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

  const testing::TempDir dir("tarnwick-nocups");
  testing::ScopedEnv env;
  // sin_port is in network byte order, hence ntohs before it is printed.
  env.Set("CUPS_SERVER", "127.0.0.1:" + std::to_string(ntohs(addr.sin_port)));
  env.Set("HOME", dir.Str());
  // Short, because this test spends the whole wait.
  const auto r = QueryQueueAttributes("Front Desk", std::chrono::milliseconds(300));
  ::close(filler);
  ::close(listener);
  // A failed ASSERT returns from the test, so both sockets are closed before it.
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, ErrorKind::Timeout) << r.error().message;
}

}  // namespace
}  // namespace tarnwick::spooler
