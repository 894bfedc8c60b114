#include "http/http.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/thread.h"
#include "platform/descriptors.h"
#include "testing/gate.h"
#include "testing/loopback.h"
#include "testing/scoped_env.h"

namespace tarnwick::http {
namespace {

using ::tarnwick::testing::Gate;

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A one-shot flag a handler raises and the test waits for.
class Signal {
 public:
  void Raise() {
    std::lock_guard lock(mu_);
    raised_ = true;
    cv_.notify_all();
  }
  void Reset() {
    std::lock_guard lock(mu_);
    raised_ = false;
  }
  bool Wait(std::chrono::milliseconds limit = 5s) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, limit, [&] { return raised_; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool raised_ = false;
};

struct Seen {
  std::string method;
  std::string body;
  httplib::Headers headers;
  int remote_port = 0;
};

class HttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name :
         {"http_proxy", "https_proxy", "all_proxy", "HTTPS_PROXY", "ALL_PROXY"}) {
      no_proxy_.Unset(name);
    }
    const auto record = [this](const httplib::Request& req) {
      std::lock_guard lock(mu_);
      seen_.push_back({req.method, req.body, req.headers, req.remote_port});
    };
    svr_.Post("/echo", [record](const httplib::Request& req, httplib::Response& res) {
      record(req);
      res.set_content("ok", "text/plain");
    });
    svr_.Get("/echo", [record](const httplib::Request& req, httplib::Response& res) {
      record(req);
      res.set_content("ok", "text/plain");
    });
    svr_.Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      res.status = std::stoi(req.matches[1]);
      if (res.status != 204)
        res.set_content("body of " + std::string(req.matches[1]), "text/plain");
    });
    svr_.Get(R"(/bytes/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      const auto n = std::stoul(req.matches[1]);
      std::string body(n, '\0');
      for (std::size_t i = 0; i < n; ++i) body[i] = static_cast<char>('a' + i % 26);
      res.set_content(body, "application/octet-stream");
    });
    svr_.Get("/stall-headers", [this](const httplib::Request&, httplib::Response& res) {
      in_handler_.Raise();
      gate_.Wait();
      res.set_content("late", "text/plain");
    });
    svr_.Get("/stall-body", [this](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("text/plain",
                                       [this](std::size_t offset, httplib::DataSink& sink) {
                                         if (offset == 0) {
                                           sink.write("first part", 10);
                                           in_handler_.Raise();
                                           return true;
                                         }
                                         gate_.Wait();
                                         sink.done();
                                         return true;
                                       });
    });
    // /redirect/<which>?status=N answers N (302 when absent) with a Location chosen by <which>.
    const auto redirect = [this](const httplib::Request& req, httplib::Response& res) {
      const std::string which = req.matches[1];
      const std::string here = std::to_string(port_);
      std::string to;
      if (which == "file") to = "file:///etc/passwd";
      if (which == "ftp") to = "ftp://127.0.0.1:" + here + "/x";
      if (which == "same") to = "/echo";
      if (which == "otherhost") to = "http://localhost:" + here + "/echo";
      if (which == "loop") to = "/redirect/loop";
      // hopN leads to /echo after N redirects.
      if (which.starts_with("hop")) {
        const int n = std::stoi(which.substr(3));
        to = n > 1 ? "/redirect/hop" + std::to_string(n - 1) : "/echo";
      }
      const int status = req.has_param("status") ? std::stoi(req.get_param_value("status")) : 302;
      res.set_redirect(to, status);
    };
    svr_.Get(R"(/redirect/(\w+))", redirect);
    svr_.Post(R"(/redirect/(\w+))", redirect);
    port_ = svr_.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port_, 0);
    thread_ = std::thread([this] { svr_.listen_after_bind(); });
    while (!svr_.is_running()) std::this_thread::sleep_for(1ms);
  }

  void TearDown() override {
    gate_.Open();
    svr_.stop();
    thread_.join();
  }

  std::string URL(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

  std::vector<Seen> SeenRequests() {
    std::lock_guard lock(mu_);
    return seen_;
  }

  tarnwick::testing::ScopedEnv no_proxy_;
  httplib::Server svr_;
  std::thread thread_;
  int port_ = 0;
  Gate gate_;
  Signal in_handler_;
  std::mutex mu_;
  std::vector<Seen> seen_;
};

ClientOptions Within(std::chrono::milliseconds timeout) { return {.timeout = timeout}; }

Request Get(std::string url) {
  Request r;
  r.method = "GET";
  r.url = std::move(url);
  return r;
}

TEST_F(HttpClientTest, SendsHeadersAndRawBodyExactly) {
  std::string body;
  for (int i = 0; i < 256; ++i) body.push_back(static_cast<char>(i));
  body += "{\"a\":1}\r\n\r\n";

  Request req;
  req.method = "POST";
  req.url = URL("/echo");
  req.body = body;
  req.headers = {{"Authorization", "Bearer tok-123"},
                 {"Content-Type", "application/json"},
                 {"User-Agent", "Tarnwick-Local-Agent/1.0"}};
  auto client = NewClient({.timeout = 5s, .default_user_agent = "Default/9"});
  auto res = client->Do({}, req);
  ASSERT_TRUE(res) << res.error().message;
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->body, "ok");

  const auto seen = SeenRequests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].body, body);
  const auto header = [&](const char* name) {
    auto it = seen[0].headers.find(name);
    return it == seen[0].headers.end() ? std::string("<none>") : it->second;
  };
  EXPECT_EQ(header("Authorization"), "Bearer tok-123");
  EXPECT_EQ(header("Content-Type"), "application/json");
  EXPECT_EQ(header("User-Agent"), "Tarnwick-Local-Agent/1.0");
  EXPECT_EQ(header("Content-Length"), std::to_string(body.size()));
  EXPECT_EQ(header("Expect"), "<none>");
  EXPECT_EQ(header("Accept"), "<none>");
  EXPECT_EQ(seen[0].headers.count("User-Agent"), 1u);
}

TEST_F(HttpClientTest, UserAgentDefaults) {
  struct Case {
    const char* name;
    std::string default_ua;
    std::string want;
  } cases[] = {{"client default", "Default/9", "Default/9"}, {"none at all", "", "<none>"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto client = NewClient({.timeout = 5s, .default_user_agent = c.default_ua});
    Request req;
    req.method = "POST";
    req.url = URL("/echo");
    req.body = "{}";
    ASSERT_TRUE(client->Do({}, req));
    const auto seen = SeenRequests().back();
    auto it = seen.headers.find("User-Agent");
    EXPECT_EQ(it == seen.headers.end() ? "<none>" : it->second, c.want);
    // Without a Content-Type of the caller's, none goes out (no form type of the library's).
    EXPECT_EQ(seen.headers.count("Content-Type"), 0u);
  }
}

TEST_F(HttpClientTest, ReturnsStatusAndBody) {
  struct Case {
    int status;
    std::string body;
  } cases[] = {{200, "body of 200"},
               {201, "body of 201"},
               {204, ""},
               {401, "body of 401"},
               {500, "body of 500"}};
  auto client = NewClient(Within(5s));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    auto res = client->Do({}, Get(URL("/status/" + std::to_string(c.status))));
    ASSERT_TRUE(res) << res.error().message;
    EXPECT_EQ(res->status, c.status);
    EXPECT_EQ(res->body, c.body);
    EXPECT_FALSE(res->truncated);
  }
}

TEST_F(HttpClientTest, BodyLimit) {
  struct Case {
    std::size_t limit;
    std::size_t size;
    bool truncated;
  } cases[] = {{10, 10, false},
               {10, 11, true},
               {10, 0, false},
               {0, 5, true},
               {1 << 20, 1 << 20, false},
               {1 << 20, (1 << 20) + 1, true},
               {1000, 300000, true}};
  auto client = NewClient(Within(5s));
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "limit " << c.limit << " size " << c.size);
    Request req = Get(URL("/bytes/" + std::to_string(c.size)));
    req.body_limit = c.limit;
    auto res = client->Do({}, req);
    ASSERT_TRUE(res) << res.error().message;
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->truncated, c.truncated);
    const std::size_t want = std::min(c.limit, c.size);
    ASSERT_EQ(res->body.size(), want);
    for (std::size_t i = 0; i < want; i += 997) {
      ASSERT_EQ(res->body[i], static_cast<char>('a' + i % 26)) << i;
    }
  }
}

TEST_F(HttpClientTest, TotalTimeLimit) {
  // Both before the status line and while the body is stalled the time limit is an error.
  for (const char* path : {"/stall-headers", "/stall-body"}) {
    SCOPED_TRACE(path);
    auto client = NewClient(Within(300ms));
    const auto start = Clock::now();
    auto res = client->Do({}, Get(URL(path)));
    const auto took = Clock::now() - start;
    ASSERT_FALSE(res);
    EXPECT_TRUE(res.error().message.starts_with("Get \"" + URL(path) + "\": "))
        << res.error().message;
    EXPECT_NE(res.error().message.find("timed out"), std::string::npos) << res.error().message;
    EXPECT_GE(took, 250ms);
    EXPECT_LT(took, 3s);
  }
}

TEST_F(HttpClientTest, StopTokenAbortsAtOnce) {
  for (const char* path : {"/stall-headers", "/stall-body"}) {
    SCOPED_TRACE(path);
    auto client = NewClient(Within(15s));
    StopSource stop;
    Result<Response> res;
    Clock::time_point returned;
    std::thread caller([&] {
      res = client->Do(stop.get_token(), Get(URL(path)));
      returned = Clock::now();
    });
    ASSERT_TRUE(in_handler_.Wait());
    const auto stopped = Clock::now();
    stop.request_stop();
    caller.join();
    EXPECT_LT(returned - stopped, 5s) << "far below the 15-second limit";
    ASSERT_FALSE(res);
    EXPECT_EQ(res.error().message, "Get \"" + URL(path) + "\": context canceled");
    in_handler_.Reset();
  }
}

TEST_F(HttpClientTest, StopRequestedBeforeStart) {
  auto client = NewClient(Within(5s));
  StopSource stop;
  stop.request_stop();
  auto res = client->Do(stop.get_token(), Get(URL("/echo")));
  ASSERT_FALSE(res);
  EXPECT_EQ(res.error().message, "Get \"" + URL("/echo") + "\": context canceled");
  EXPECT_TRUE(SeenRequests().empty());
}

TEST_F(HttpClientTest, Redirects) {
  auto client = NewClient(Within(5s));
  struct Refusal {
    const char* which;
    const char* why;
  } refusals[] = {{"file", "only http and https addresses are followed"},
                  {"ftp", "only http and https addresses are followed"},
                  {"loop", "more than 3 redirects"},
                  {"hop4", "more than 3 redirects"}};
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.which);
    auto res = client->Do({}, Get(URL(std::string("/redirect/") + r.which)));
    ASSERT_FALSE(res);
    EXPECT_TRUE(res.error().message.ends_with(std::string(" refused: ") + r.why))
        << res.error().message;
    EXPECT_EQ(res.error().kind, ErrorKind::Invalid);
  }
  EXPECT_TRUE(SeenRequests().empty());

  // Followed; Authorization goes to the same host only (localhost is another host than
  // 127.0.0.1, and both are local like the origin).
  struct Case {
    const char* which;
    std::string want_auth;
  } cases[] = {{"same", "Bearer secret"}, {"otherhost", "<none>"}, {"hop3", "Bearer secret"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.which);
    Request req = Get(URL(std::string("/redirect/") + c.which));
    req.headers = {{"Authorization", "Bearer secret"}};
    auto res = client->Do({}, req);
    ASSERT_TRUE(res) << res.error().message;
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->body, "ok");
    const auto seen = SeenRequests().back();
    auto it = seen.headers.find("Authorization");
    EXPECT_EQ(it == seen.headers.end() ? "<none>" : it->second, c.want_auth);
  }
}

TEST_F(HttpClientTest, RedirectedPosts) {
  auto client = NewClient(Within(5s));
  const auto post = [&](const std::string& path) {
    Request req;
    req.method = "POST";
    req.url = URL(path);
    req.headers = {{"Authorization", "Bearer secret"}, {"Content-Type", "application/json"}};
    req.body = R"({"device_uid":"d"})";
    return client->Do({}, req);
  };
  // 307 and 308 repeat method, body and credentials on the same host.
  for (const char* status : {"307", "308"}) {
    SCOPED_TRACE(status);
    auto res = post(std::string("/redirect/same?status=") + status);
    ASSERT_TRUE(res) << res.error().message;
    const auto seen = SeenRequests().back();
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.body, R"({"device_uid":"d"})");
    EXPECT_EQ(seen.headers.find("Authorization")->second, "Bearer secret");
  }
  // ... and never re-post the body to another host.
  const std::size_t before = SeenRequests().size();
  auto elsewhere = post("/redirect/otherhost?status=307");
  ASSERT_FALSE(elsewhere);
  EXPECT_EQ(elsewhere.error().message,
            "Post \"" + URL("/redirect/otherhost?status=307") +
                "\": redirect to http://localhost:" + std::to_string(port_) +
                "/echo refused: a 307 may repeat the request only on the same host");
  EXPECT_EQ(SeenRequests().size(), before);

  // 303 turns the post into a GET without body or its type.
  auto res = post("/redirect/same?status=303");
  ASSERT_TRUE(res) << res.error().message;
  const auto seen = SeenRequests().back();
  EXPECT_EQ(seen.method, "GET");
  EXPECT_EQ(seen.body, "");
  EXPECT_FALSE(seen.headers.contains("Content-Type"));
}

TEST_F(HttpClientTest, NoRedirectToTheAgentItself) {
  // This server plays the agent's web UI; a redirect to it by any local name is refused.
  ClientOptions options = Within(5s);
  options.agent_address = "127.0.0.1:" + std::to_string(port_);
  auto client = NewClient(options);
  auto res = client->Do({}, Get(URL("/redirect/otherhost")));
  ASSERT_FALSE(res);
  EXPECT_TRUE(
      res.error().message.ends_with("/echo refused: it points at this agent's own web page"))
      << res.error().message;
  EXPECT_TRUE(SeenRequests().empty());
}

TEST_F(HttpClientTest, RefusesNonHTTPSchemesAtOnce) {
  auto client = NewClient(Within(5s));
  for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1:1/x", "gopher://127.0.0.1:1/"}) {
    SCOPED_TRACE(url);
    auto res = client->Do({}, Get(url));
    ASSERT_FALSE(res);
    EXPECT_TRUE(res.error().message.starts_with(std::string("Get \"") + url + "\": "))
        << res.error().message;
  }
}

TEST_F(HttpClientTest, FreshConnectionPerRequest) {
  auto client = NewClient(Within(5s));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(client->Do({}, Get(URL("/echo"))));
  std::set<int> ports;
  for (const auto& s : SeenRequests()) ports.insert(s.remote_port);
  EXPECT_EQ(ports.size(), 3u);
}

TEST_F(HttpClientTest, SafeFromSeveralThreads) {
  auto client = NewClient(Within(5s));
  std::atomic<int> good{0};
  {
    std::vector<Thread> threads;
    threads.reserve(6);
    for (int t = 0; t < 6; ++t) {
      threads.emplace_back([&] {
        for (int i = 0; i < 5; ++i) {
          auto res = client->Do({}, Get(URL("/bytes/5000")));
          if (res && res->status == 200 && res->body.size() == 5000) ++good;
        }
      });
    }
  }
  EXPECT_EQ(good.load(), 30);
}

TEST(HttpClientErrors, ConnectionRefusedAndBadHeaders) {
  auto client = NewClient(Within(5s));
  Request req;
  req.method = "POST";
  req.url = "http://127.0.0.1:1/x";
  auto res = client->Do({}, req);
  ASSERT_FALSE(res);
  EXPECT_TRUE(res.error().message.starts_with("Post \"http://127.0.0.1:1/x\": Failed to connect"))
      << res.error().message;
  EXPECT_NE(res.error().message.find("refused"), std::string::npos) << res.error().message;

  req.url = "http://user:pa55@127.0.0.1:1/x";
  res = client->Do({}, req);
  ASSERT_FALSE(res);
  EXPECT_TRUE(res.error().message.starts_with("Post \"http://user:***@127.0.0.1:1/x\": "))
      << res.error().message;
  EXPECT_EQ(res.error().message.find("pa55"), std::string::npos);

  req.url = "http://127.0.0.1:1/x";
  req.headers = {{"Authorization", "Bearer a\r\nX-Injected: 1"}};
  res = client->Do({}, req);
  ASSERT_FALSE(res);
  EXPECT_EQ(res.error().message,
            "Post \"http://127.0.0.1:1/x\": invalid header field value for \"Authorization\"");
}

// A hand-written server for replies cpp-httplib will not produce: a body cut short, no reply, a
// reply that stalls (the connection stays open, silent, until the server is destroyed).
class RawServer {
 public:
  enum class After { Close, Stall };
  explicit RawServer(std::string reply, After after = After::Close)
      : reply_(std::move(reply)), after_(after) {
    thread_ = std::thread([this] {
      const platform::SocketHandle conn = platform::AcceptConnection(listener_.Fd());
      if (conn == platform::kNoSocket) return;
      std::string got;
      char buf[4096];
      while (got.find("\r\n\r\n") == std::string::npos) {
        const long n = testing::ReadSocket(conn, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<std::size_t>(n));
      }
      {
        std::lock_guard lock(mu_);
        got_ = got;
      }
      testing::WriteSocket(conn, reply_.data(), reply_.size());
      if (after_ == After::Stall) released_.Wait();
      testing::CloseSocket(conn);
    });
  }
  ~RawServer() {
    released_.Open();
    // A server nobody called still waits to accept: one last connection, closed at once, ends
    // that wait.
    const platform::SocketHandle last = testing::ConnectLoopback(port_);
    if (last != platform::kNoSocket) testing::CloseSocket(last);
    thread_.join();
  }
  std::string URL() const { return "http://127.0.0.1:" + std::to_string(port_) + "/raw"; }
  // The request head as it arrived.
  std::string Got() {
    std::lock_guard lock(mu_);
    return got_;
  }

 private:
  std::mutex mu_;
  std::string got_;
  std::string reply_;
  After after_;
  Gate released_;
  const testing::Listener listener_{4};
  const int port_ = listener_.Port();
  std::thread thread_;
};

// Callers retry a time-out, report a closed port and give up on a bad request, so each failure
// names its kind.
TEST_F(HttpClientTest, FailuresCarryAKind) {
  Request bad_header = Get(URL("/echo"));
  bad_header.headers = {{"X-Bad", "a\r\nb"}};
  StopSource stopped;
  stopped.request_stop();
  struct Case {
    const char* name;
    Request request;
    StopToken stop;
    ErrorKind kind;
  } const cases[] = {
      {"closed port", Get("http://127.0.0.1:1/x"), {}, ErrorKind::Refused},
      {"no status line in time", Get(URL("/stall-headers")), {}, ErrorKind::Timeout},
      {"body stalls past the limit", Get(URL("/stall-body")), {}, ErrorKind::Timeout},
      {"scheme other than http", Get("ftp://127.0.0.1:1/x"), {}, ErrorKind::Invalid},
      {"header with a line break", bad_header, {}, ErrorKind::Invalid},
      {"canceled", Get(URL("/echo")), stopped.get_token(), ErrorKind::Other},
  };
  auto client = NewClient(Within(300ms));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto res = client->Do(c.stop, c.request);
    ASSERT_FALSE(res);
    EXPECT_EQ(res.error().kind, c.kind) << res.error().message;
  }
  // The close must come before the limit, however busy the machine.
  RawServer silent("");
  auto res = NewClient(Within(15s))->Do({}, Get(silent.URL()));
  ASSERT_FALSE(res);
  EXPECT_EQ(res.error().kind, ErrorKind::Io) << res.error().message;
}

TEST(HttpClientRaw, BodyCutAfterHeadersKeepsWhatWasRead) {
  RawServer server("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789");
  auto client = NewClient(Within(5s));
  auto res = client->Do({}, Get(server.URL()));
  ASSERT_TRUE(res) << res.error().message;
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->body, "0123456789");
  EXPECT_FALSE(res->truncated);
}

TEST(HttpClientRaw, RequestHeadIsExactlyTheCallersHeaders) {
  RawServer server("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
  auto client = NewClient(Within(5s));
  Request req = Get(server.URL());
  req.headers = {{"Authorization", "Bearer t"}, {"X-Empty", ""}};
  auto res = client->Do({}, req);
  ASSERT_TRUE(res) << res.error().message;
  EXPECT_EQ(res->body, "ok");
  const auto port = server.URL().substr(17, server.URL().size() - 17 - 4);
  EXPECT_EQ(server.Got(), "GET /raw HTTP/1.1\r\nHost: 127.0.0.1:" + port +
                              "\r\nAuthorization: Bearer t\r\nX-Empty:\r\n\r\n");
}

// With skip_body_on_success a 2xx returns at its header block, however long the body takes;
// other statuses read their body as always.
TEST(HttpClientRaw, SkipBodyOnSuccess) {
  using After = RawServer::After;
  struct Case {
    const char* name;
    std::string reply;
    After after;
    int status;
    std::string body;
  } cases[] = {
      {"200 whose body stalls",
       "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"ok\":", After::Stall, 200, ""},
      {"201 chunked, stalls before the body",
       "HTTP/1.1 201 Created\r\nTransfer-Encoding: chunked\r\n\r\n", After::Stall, 201, ""},
      {"interim 100 first", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 204 No Content\r\n\r\n",
       After::Stall, 204, ""},
      {"500 reads its body", "HTTP/1.1 500 Oops\r\nContent-Length: 5\r\n\r\noops!", After::Stall,
       500, "oops!"},
      {"404 cut short keeps what was read",
       "HTTP/1.1 404 Not Found\r\nContent-Length: 50\r\n\r\nno", After::Close, 404, "no"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawServer server(c.reply, c.after);
    auto client = NewClient(Within(15s));
    Request req = Get(server.URL());
    req.method = "POST";
    req.body = "{}";
    req.skip_body_on_success = true;
    const auto start = Clock::now();
    auto res = client->Do({}, req);
    ASSERT_TRUE(res) << res.error().message;
    EXPECT_LT(Clock::now() - start, 5s);
    EXPECT_EQ(res->status, c.status);
    EXPECT_EQ(res->body, c.body);
  }
}

// Through a proxy, the proxy's answer to CONNECT is not the server's: an acknowledgement that
// never reached the store must not pass for a 200.
TEST(HttpClientRaw, ProxyTunnelAnswerIsNotTheReply) {
  RawServer proxy("HTTP/1.1 200 Connection established\r\n\r\n");
  const std::string proxy_url = proxy.URL().substr(0, proxy.URL().size() - 4);  // without /raw
  tarnwick::testing::ScopedEnv env;
  // Unset first: Windows does not tell https_proxy from HTTPS_PROXY.
  env.Unset("no_proxy").Unset("NO_PROXY").Unset("HTTPS_PROXY").Set("https_proxy", proxy_url);
  auto client = NewClient(Within(5s));
  Request req = Get("https://127.0.0.1:1/ack");
  req.method = "POST";
  req.body = "{}";
  req.skip_body_on_success = true;
  auto res = client->Do({}, req);
  EXPECT_FALSE(res) << res->status;
  EXPECT_NE(proxy.Got().find("CONNECT 127.0.0.1:1 HTTP/1.1"), std::string::npos) << proxy.Got();
}

TEST(HttpClientRaw, NoReplyIsAnError) {
  RawServer server("");
  auto client = NewClient(Within(5s));
  auto res = client->Do({}, Get(server.URL()));
  ASSERT_FALSE(res);
  EXPECT_TRUE(res.error().message.starts_with("Get \"" + server.URL() + "\": "))
      << res.error().message;
}

TEST(CheckURL, ParsesWithoutTraffic) {
  // Any scheme parses; the transport refuses the ones it does not speak later.
  for (const char* url : {"http://127.0.0.1:1/agent", "https://shop.test/x?y=1", "ftp://h/x"}) {
    EXPECT_TRUE(CheckURL(url)) << url;
  }
  const auto bad = CheckURL("http://user:secret@[::1/poll");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind, ErrorKind::Invalid);
  EXPECT_TRUE(bad.error().message.starts_with(R"(parse "http://user:***@[::1/poll": )"))
      << bad.error().message;
  EXPECT_FALSE(CheckURL("no scheme at all"));
}

}  // namespace
}  // namespace tarnwick::http
