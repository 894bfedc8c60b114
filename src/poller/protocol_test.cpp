// The store exchanges on the wire, against an in-process HTTP server on 127.0.0.1 and the real
// HTTP client.
#include "poller/protocol.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/thread.h"

namespace tarnwick::poller {
namespace {

using namespace std::chrono_literals;

struct Seen {
  std::string method;
  std::string path;
  httplib::Headers headers;
  std::string body;
};

// A store stand-in: records each request and answers with the configured status and body.
class StoreServer : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto handle = [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard lock(mu_);
        seen_.push_back({req.method, req.path, req.headers, req.body});
        hold_count_ += hold_ ? 1 : 0;
      }
      cv_.notify_all();
      std::unique_lock lock(mu_);
      cv_.wait_for(lock, 20s, [&] { return !hold_; });
      res.status = status_;
      if (!body_.empty()) res.set_content(body_, "application/json");
    };
    server_.Post(".*", handle);
    port_ = server_.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port_, 0);
    thread_ = Thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();
    client_ = http::NewClient({});
    settings_.store_url = "http://127.0.0.1:" + std::to_string(port_);
    settings_.auth_token = "tok-123";
    settings_.device_uid = "agent-0a1b2c3d";
  }
  void TearDown() override {
    Release();
    server_.stop();
  }

  void Answer(int status, std::string body) {
    std::lock_guard lock(mu_);
    status_ = status;
    body_ = std::move(body);
  }
  void Hold() {
    std::lock_guard lock(mu_);
    hold_ = true;
  }
  void Release() {
    {
      std::lock_guard lock(mu_);
      hold_ = false;
    }
    cv_.notify_all();
  }
  bool WaitHeld() {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, 10s, [&] { return hold_count_ > 0; });
  }
  std::vector<Seen> Requests() {
    std::lock_guard lock(mu_);
    return seen_;
  }

  httplib::Server server_;
  Thread thread_;
  int port_ = 0;
  std::unique_ptr<http::Client> client_;
  config::Config settings_;

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<Seen> seen_;
  int status_ = 200;
  std::string body_ = "{}";
  bool hold_ = false;
  int hold_count_ = 0;
};

std::string Header(const httplib::Headers& h, const std::string& name) {
  auto it = h.find(name);
  return it == h.end() ? "<none>" : it->second;
}

TEST_F(StoreServer, PollRequestOnTheWire) {
  Answer(200, R"({"printer_name":"Front Desk","jobs":null})");
  auto reply = FetchJobs(*client_, {}, settings_);
  ASSERT_TRUE(reply) << reply.error().message;
  EXPECT_EQ(reply->printer_name, "Front Desk");

  const auto seen = Requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].path, "/wp-json/tarnwick-pro/v1/device/agent/poll");
  EXPECT_EQ(Header(seen[0].headers, "Authorization"), "Bearer tok-123");
  EXPECT_EQ(Header(seen[0].headers, "Content-Type"), "application/json");
  EXPECT_EQ(Header(seen[0].headers, "User-Agent"), "Tarnwick-Local-Agent/1.0");
  EXPECT_EQ(seen[0].body, R"({"device_uid":"agent-0a1b2c3d","max_jobs":5,"status":"online"})");
}

TEST_F(StoreServer, AckRequestOnTheWire) {
  ASSERT_TRUE(SendAck(*client_, {}, settings_, "tok-9", true, ""));
  ASSERT_TRUE(SendAck(*client_, {}, settings_, "tok-9", false, "connect <a>&<b> failed"));

  const auto seen = Requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].path, "/wp-json/tarnwick-pro/v1/device/agent/ack");
  EXPECT_EQ(Header(seen[0].headers, "Authorization"), "Bearer tok-123");
  EXPECT_EQ(Header(seen[0].headers, "Content-Type"), "application/json");
  EXPECT_NE(Header(seen[0].headers, "User-Agent"), "Tarnwick-Local-Agent/1.0");
  EXPECT_EQ(seen[0].body, R"({"error":"","job_token":"tok-9","success":true})");
  EXPECT_EQ(seen[1].body,
            R"({"error":"connect \u003ca\u003e\u0026\u003cb\u003e failed","job_token":"tok-9",)"
            R"("success":false})");
}

TEST_F(StoreServer, PollStatusRules) {
  struct Case {
    int status;
    std::string body;
    std::string error;  // empty: success
  } cases[] = {
      {200, R"({"jobs":[]})", ""},
      {201, " {\"jobs\":[]}\n", R"(poll HTTP 201: {"jobs":[]})"},
      {204, "", "poll HTTP 204: "},
      {401, "\n{\"code\":\"rest_forbidden\",\"message\":\"Invalid token\"}\n\n",
       R"(poll HTTP 401: {"code":"rest_forbidden","message":"Invalid token"})"},
      {500, "", "poll HTTP 500: "},
      // Only the start of a large body is quoted; the rest is counted.
      {500, std::string(8 << 20, 'x'),
       "poll HTTP 500: " + std::string(512, 'x') + " ... [cut: 4194304 bytes]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    Answer(c.status, c.body);
    auto reply = FetchJobs(*client_, {}, settings_);
    if (c.error.empty()) {
      EXPECT_TRUE(reply) << reply.error().message;
    } else {
      ASSERT_FALSE(reply);
      EXPECT_EQ(reply.error().message, c.error);
    }
  }
}

TEST_F(StoreServer, PollReplyThatIsNotAValidResponse) {
  const std::string cut = R"({"printer_name":")" + std::string(kPollBodyLimit, 'x') + R"("})";
  std::string at_limit = R"({"printer_name":")";
  at_limit += std::string(kPollBodyLimit - at_limit.size() - 2, 'y') + R"("})";
  struct Case {
    const char* name;
    std::string body;
    bool ok;
  } cases[] = {
      {"html page", "<!DOCTYPE html><html><body>Maintenance</body></html>", false},
      {"wrong type in the envelope", R"({"jobs":[{"job_token":"a"}],"printer_id":"42"})", false},
      {"cut at 4 MiB", cut, false},
      {"exactly 4 MiB", at_limit, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Answer(200, c.body);
    auto reply = FetchJobs(*client_, {}, settings_);
    if (c.ok) {
      ASSERT_TRUE(reply) << reply.error().message.substr(0, 200);
      EXPECT_EQ(reply->printer_name.size(), kPollBodyLimit - 19);
    } else {
      ASSERT_FALSE(reply);
      EXPECT_TRUE(reply.error().message.starts_with("invalid poll JSON: "))
          << reply.error().message.substr(0, 200);
    }
  }
}

TEST_F(StoreServer, AckStatusRules) {
  std::string long_body = "  " + std::string(1020, 'a') + "  " + std::string(3976, 'b');
  ASSERT_EQ(long_body.size(), 5000u);
  struct Case {
    int status;
    std::string body;
    std::string error;
  } cases[] = {
      {200, "{}", ""},
      {201, "created", ""},
      {204, "", ""},
      {404, "\n not found \n", "ack HTTP 404: not found"},
      // Only the first 1024 bytes are quoted, then trimmed: the "b" run is never reached.
      {500, long_body, "ack HTTP 500: " + std::string(1020, 'a')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    Answer(c.status, c.body);
    auto ack = SendAck(*client_, {}, settings_, "t", true, "");
    if (c.error.empty()) {
      EXPECT_TRUE(ack) << ack.error().message;
    } else {
      ASSERT_FALSE(ack);
      EXPECT_EQ(ack.error().message, c.error);
    }
  }
}

// The poller tells a refused token from a store that is down or a reply it cannot read.
TEST_F(StoreServer, FailuresCarryAKind) {
  struct Case {
    const char* name;
    int status;
    std::string body;
    ErrorKind poll;
    ErrorKind ack;
  } const cases[] = {
      {"401", 401, R"({"code":"rest_forbidden"})", ErrorKind::Refused, ErrorKind::Refused},
      {"403", 403, "", ErrorKind::Refused, ErrorKind::Refused},
      {"500", 500, "", ErrorKind::Other, ErrorKind::Other},
      {"404", 404, "", ErrorKind::Other, ErrorKind::Other},
      {"200 that is not JSON", 200, "<html></html>", ErrorKind::Parse, ErrorKind::Other},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Answer(c.status, c.body);
    auto reply = FetchJobs(*client_, {}, settings_);
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().kind, c.poll) << reply.error().message;
    auto ack = SendAck(*client_, {}, settings_, "t", true, "");
    if (c.status == 200) {
      EXPECT_TRUE(ack);
    } else {
      ASSERT_FALSE(ack);
      EXPECT_EQ(ack.error().kind, c.ack) << ack.error().message;
    }
  }

  // The transport's kind passes through the prefix: a store that does not answer in time.
  Hold();
  auto slow_client = http::NewClient({.timeout = 300ms});
  auto slow = FetchJobs(*slow_client, {}, settings_);
  ASSERT_FALSE(slow);
  EXPECT_EQ(slow.error().kind, ErrorKind::Timeout) << slow.error().message;
  Release();

  settings_.store_url = "http://[::1";
  auto unformed = FetchJobs(*client_, {}, settings_);
  ASSERT_FALSE(unformed);
  EXPECT_EQ(unformed.error().kind, ErrorKind::Invalid);

  server_.stop();  // nothing listens on the port any more
  thread_.join();
  settings_.store_url = "http://127.0.0.1:" + std::to_string(port_);
  for (const auto& error : {FetchJobs(*client_, {}, settings_).error(),
                            SendAck(*client_, {}, settings_, "t", true, "").error()}) {
    EXPECT_EQ(error.kind, ErrorKind::Refused) << error.message;
  }
}

TEST_F(StoreServer, CancellationEndsAPollAtOnce) {
  Hold();
  StopSource run;
  Thread canceller([&] {
    if (WaitHeld()) run.request_stop();
  });
  auto reply = FetchJobs(*client_, run.get_token(), settings_);
  ASSERT_FALSE(reply);
  EXPECT_TRUE(reply.error().message.starts_with("poll request failed: ")) << reply.error().message;
  EXPECT_NE(reply.error().message.find("context canceled"), std::string::npos)
      << reply.error().message;
}

TEST_F(StoreServer, TransportAndRequestErrors) {
  server_.stop();  // nothing listens on the port any more
  thread_.join();
  auto refused = FetchJobs(*client_, {}, settings_);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().message.starts_with("poll request failed: "))
      << refused.error().message;
  auto ack_refused = SendAck(*client_, {}, settings_, "t", true, "");
  ASSERT_FALSE(ack_refused);
  EXPECT_FALSE(ack_refused.error().message.starts_with("ack"));  // passed on without a prefix

  // A URL that cannot be parsed never becomes a request; its error is passed on unchanged.
  settings_.store_url = "http://[::1";
  auto unformed = FetchJobs(*client_, {}, settings_);
  ASSERT_FALSE(unformed);
  EXPECT_TRUE(unformed.error().message.starts_with("parse ")) << unformed.error().message;
  auto ack_unformed = SendAck(*client_, {}, settings_, "t", true, "");
  ASSERT_FALSE(ack_unformed);
  EXPECT_TRUE(ack_unformed.error().message.starts_with("parse ")) << ack_unformed.error().message;

  // A password in the store URL never reaches an error text.
  for (const char* url : {"http://shop:s3cret-pw@[::1", "http://shop:s3cret-pw@127.0.0.1:1"}) {
    SCOPED_TRACE(url);
    settings_.store_url = url;
    for (const auto& message : {FetchJobs(*client_, {}, settings_).error().message,
                                SendAck(*client_, {}, settings_, "t", true, "").error().message}) {
      EXPECT_EQ(message.find("s3cret"), std::string::npos) << message;
      EXPECT_NE(message.find("shop:***@"), std::string::npos) << message;
    }
  }
}

}  // namespace
}  // namespace tarnwick::poller
