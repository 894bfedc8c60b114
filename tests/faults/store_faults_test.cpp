// The real agent against a store that fails in every way a network and a web server can: refused
// connections, resets, floods, trickles, TLS to a plain port, error pages. The agent must keep
// running, report each failure with the back-off of its interval, and recover on the first good
// reply.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/agent_run.h"
#include "support/fake_store.h"

namespace tarnwick::faults {
namespace {

using namespace std::chrono_literals;
using Kind = StoreReply::Kind;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kPrinterName = "Fault Store";
constexpr std::string_view kPollPath = "/wp-json/tarnwick-pro/v1/device/agent/poll";
const std::string kRestored = "Connection restored to store (" + std::string(kPrinterName) + ")";

StoreReply GoodPoll() { return PollReplyWith(json::Value::array(), std::string(kPrinterName)); }

// A 200 reply that is valid JSON only as a whole: 10 MB of padding inside a string.
StoreReply FloodPoll() {
  StoreReply r = GoodPoll();
  r.body = R"({"printer_name":"Fault Store","padding":")" + std::string(10 << 20, 'x') + "\"}";
  return r;
}

// The poll error line the agent logs, up to and including the start of the message.
std::string PollErrorLine(int n, int retry_sec, std::string_view message_start) {
  return "[POLLER] error #" + std::to_string(n) + " (retry in " + std::to_string(retry_sec) +
         "s): " + std::string(message_start);
}

std::string TransportPrefix(const std::string& url) {
  return "poll request failed: Post \"" + url + std::string(kPollPath) + "\": ";
}

class StoreFaults : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(dir_.Path().empty()); }

  // The status object of GET /api/status.
  json::Value Status() const {
    const WebReply r = agent_.Get("/api/status");
    EXPECT_EQ(r.status, 200) << "web UI status route";
    return r.body.is_object() && r.body.contains("status") ? r.body["status"] : json::Value();
  }

  void ExpectReconnecting(std::int64_t errors, std::int64_t retry, std::string_view error_start) {
    const json::Value s = Status();
    ASSERT_TRUE(s.is_object()) << s;
    EXPECT_EQ(s.value("state", ""), "reconnecting") << s;
    EXPECT_EQ(s.value("consecutive_errors", -1), errors) << s;
    EXPECT_EQ(s.value("next_retry_sec", -1), retry) << s;
    // The log line ends the message with a line feed; the status holds the message alone.
    std::string_view want = error_start;
    if (want.ends_with('\n')) want.remove_suffix(1);
    EXPECT_TRUE(s.value("last_error", "").starts_with(want)) << s;
  }

  void ExpectConnected() {
    const json::Value s = Status();
    ASSERT_TRUE(s.is_object()) << s;
    EXPECT_EQ(s.value("state", ""), "connected") << s;
    EXPECT_EQ(s.value("consecutive_errors", -1), 0) << s;
    EXPECT_EQ(s.value("last_error", "?"), "") << s;
    EXPECT_EQ(s.value("printer_name", ""), kPrinterName) << s;
    EXPECT_TRUE(s.value("last_heartbeat_utc", "").ends_with("Z")) << s;
  }

  std::string Diagnostics() const { return "agent log:\n" + agent_.Log() + agent_.Output(); }

  TempDir dir_;
  AgentRun agent_{dir_};
};

struct ReplyCase {
  const char* name;
  StoreReply reply;
  std::string message;  // what the error text starts with, after the URL-free prefix
};

// Test names show the case's name, not its bytes.
void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

class StoreReplyFaults : public StoreFaults, public ::testing::WithParamInterface<ReplyCase> {};

// One bad reply, then good ones: the failure is logged with the interval as its delay, shown in
// the status, and the next poll, two seconds later, restores the connection.
TEST_P(StoreReplyFaults, OneBadReplyIsReportedAndTheNextGoodOneRecovers) {
  const ReplyCase& c = GetParam();
  FakeStore store(GoodPoll());
  ASSERT_TRUE(store.Listening());
  store.Script({c.reply});
  agent_.Start(PairedSettings(store.URL(), 9));
  ASSERT_TRUE(agent_.WaitForWebUI()) << Diagnostics();

  ASSERT_TRUE(agent_.WaitForLog(PollErrorLine(1, 2, c.message))) << Diagnostics();
  ExpectReconnecting(1, 2, c.message);
  // The activity line follows the error line.
  EXPECT_TRUE(agent_.WaitForLog("[ERROR] Poll error #1 (retry in 2s): " + c.message))
      << Diagnostics();

  ASSERT_TRUE(agent_.WaitForLog("[INFO] " + kRestored)) << Diagnostics();
  ExpectConnected();
  const auto polls = store.PollTimes();
  ASSERT_GE(polls.size(), 2u);
  const auto gap = polls[1] - polls[0];
  EXPECT_GE(gap, 1800ms);
  EXPECT_LE(gap, 3500ms);
  EXPECT_EQ(agent_.Stop(), 0) << Diagnostics();
}

const std::string kAuthError =
    R"({"code":"rest_forbidden","message":"Invalid token.","data":{"status":401}})";
const std::string kHTMLPage = "<html><body><h1>Maintenance</h1></body></html>";

INSTANTIATE_TEST_SUITE_P(
    Replies, StoreReplyFaults,
    ::testing::Values(
        ReplyCase{"Unauthorized",
                  {.status = 401, .body = "  " + kAuthError + "\n"},
                  "poll HTTP 401: " + kAuthError + "\n"},
        ReplyCase{"NotFoundHTML",
                  {.status = 404, .content_type = "text/html", .body = kHTMLPage},
                  "poll HTTP 404: " + kHTMLPage + "\n"},
        ReplyCase{"ServerError", {.status = 500, .body = "\n oops \n"}, "poll HTTP 500: oops\n"},
        ReplyCase{"NoContent", {.status = 204, .body = ""}, "poll HTTP 204: \n"},
        ReplyCase{"CreatedIsNotSuccess",
                  {.status = 201, .body = R"({"jobs":[]})"},
                  R"(poll HTTP 201: {"jobs":[]})"},
        ReplyCase{"HTMLWithStatus200",
                  {.content_type = "text/html", .body = kHTMLPage},
                  "invalid poll JSON: "},
        ReplyCase{"ResetBeforeTheStatusLine",
                  {.kind = Kind::ResetAtOnce, .body = ""},
                  "poll request failed: Post \"http://127.0.0.1:"},
        ReplyCase{"ResetInTheMiddleOfTheBody",
                  {.kind = Kind::ResetMidReply, .body = GoodPoll().body},
                  "invalid poll JSON: "},
        ReplyCase{"TenMegabyteReplyIsCutAtFourMiB", FloodPoll(), "invalid poll JSON: "}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(StoreFaults, RefusedConnectionIsRetriedUntilTheStoreListens) {
  const int port = integration::FreePort();
  const std::string url = "http://127.0.0.1:" + std::to_string(port);
  agent_.Start(PairedSettings(url, 9));
  ASSERT_TRUE(agent_.WaitForWebUI()) << Diagnostics();
  ASSERT_TRUE(agent_.WaitForLog(PollErrorLine(1, 2, TransportPrefix(url)))) << Diagnostics();
  ExpectReconnecting(1, 2, TransportPrefix(url));

  FakeStore store(GoodPoll(), port);
  ASSERT_TRUE(store.Listening());
  ASSERT_TRUE(agent_.WaitForLog("[INFO] " + kRestored)) << Diagnostics();
  ExpectConnected();
  EXPECT_EQ(agent_.Stop(), 0) << Diagnostics();
}

// Each failure doubles the delay from the interval: 2, 4, 8 seconds, as the polls' spacing
// shows; only the first failure goes to the activity list.
TEST_F(StoreFaults, RepeatedFailuresBackOffAndOnlyTheFirstIsAnActivity) {
  FakeStore store(GoodPoll());
  ASSERT_TRUE(store.Listening());
  store.Script(
      {{.status = 500, .body = "a"}, {.status = 401, .body = "b"}, {.status = 404, .body = ""}});
  agent_.Start(PairedSettings(store.URL(), 9));
  ASSERT_TRUE(agent_.WaitForWebUI()) << Diagnostics();

  ASSERT_TRUE(agent_.WaitForLog(PollErrorLine(3, 8, "poll HTTP 404: "))) << Diagnostics();
  ExpectReconnecting(3, 8, "poll HTTP 404: ");
  ASSERT_TRUE(agent_.WaitForLog("[INFO] " + kRestored)) << Diagnostics();
  ExpectConnected();

  const std::string log = agent_.Log();
  EXPECT_NE(log.find(PollErrorLine(1, 2, "poll HTTP 500: a\n")), std::string::npos) << log;
  EXPECT_NE(log.find(PollErrorLine(2, 4, "poll HTTP 401: b\n")), std::string::npos) << log;
  EXPECT_NE(log.find("[ERROR] Poll error #1 (retry in 2s): poll HTTP 500: a"), std::string::npos);
  EXPECT_EQ(log.find("[ERROR] Poll error #2"), std::string::npos) << log;
  EXPECT_EQ(log.find("[ERROR] Poll error #3"), std::string::npos) << log;

  const auto polls = store.PollTimes();
  ASSERT_GE(polls.size(), 4u);
  const std::chrono::milliseconds want[] = {2000ms, 4000ms, 8000ms};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(polls[i + 1] - polls[i]);
    EXPECT_GE(gap, want[i] - 200ms);
    EXPECT_LE(gap, want[i] + 1500ms);
  }
  EXPECT_EQ(agent_.Stop(), 0) << Diagnostics();
}

// https:// to a plain HTTP port: the handshake fails, the agent keeps trying with back-off, and
// a corrected store URL saved through the web UI connects at once.
TEST_F(StoreFaults, TLSHandshakeAgainstAPlainPortFailsUntilTheURLIsCorrected) {
  FakeStore store(GoodPoll());
  ASSERT_TRUE(store.Listening());
  const std::string https = "https://127.0.0.1:" + std::to_string(store.Port());
  agent_.Start(PairedSettings(https, 9));
  ASSERT_TRUE(agent_.WaitForWebUI()) << Diagnostics();
  ASSERT_TRUE(agent_.WaitForLog(PollErrorLine(2, 4, TransportPrefix(https)))) << Diagnostics();
  EXPECT_GE(store.NonHTTPConnections(), 2u);
  EXPECT_EQ(store.Polls(), 0u);
  ExpectReconnecting(2, 4, TransportPrefix(https));

  json::Value save = PairedSettings(store.URL(), 9);
  save.erase("device_uid");
  const WebReply saved = agent_.Post("/api/config", json::Dump(save));
  ASSERT_EQ(saved.status, 200) << saved.body;
  // The save wakes the loop: no need to sit out the 8-second back-off.
  ASSERT_TRUE(agent_.WaitForLog("[INFO] " + kRestored, 4s)) << Diagnostics();
  ExpectConnected();
  EXPECT_EQ(agent_.Stop(), 0) << Diagnostics();
}

// A store that sends one byte a second never finishes a reply: the 15-second limit on the whole
// request ends the poll, and the agent carries on.
TEST_F(StoreFaults, TricklingReplyIsEndedByTheRequestTimeLimit) {
  FakeStore store(GoodPoll());
  ASSERT_TRUE(store.Listening());
  store.Script({{.kind = Kind::Trickle, .body = GoodPoll().body}});
  agent_.Start(PairedSettings(store.URL(), 9));
  ASSERT_TRUE(agent_.WaitForWebUI()) << Diagnostics();

  ASSERT_TRUE(agent_.WaitForLog(PollErrorLine(1, 2, TransportPrefix(store.URL())), 25s))
      << Diagnostics();
  const auto failed_at = Clock::now();
  const auto polls = store.PollTimes();
  ASSERT_GE(polls.size(), 1u);
  const auto took = failed_at - polls[0];
  EXPECT_GE(took, 14500ms);
  EXPECT_LE(took, 17s);
  ASSERT_TRUE(agent_.WaitForLog("[INFO] " + kRestored)) << Diagnostics();
  ExpectConnected();
  EXPECT_EQ(agent_.Stop(), 0) << Diagnostics();
}

}  // namespace
}  // namespace tarnwick::faults
