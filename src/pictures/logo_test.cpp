/*
 * Runs LogoFetcher against a real HTTP server on the loopback interface, whose answer depends on
 * the requested path. The server counts requests per path, and the tests compare those counts with
 * the cache size to tell a download from a hit. Server handlers run on other threads than the test
 * body, so the counters and the release flag share one mutex. Refused URLs are tested with a
 * client that fails the test when it is called.
 */
#include "pictures/logo.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/thread.h"
#include "images/image_testing.h"

namespace tarnwick::pictures {
namespace {

using images::testing::RGBA8;

// Ten opaque red pixels, 5 wide and 2 high; the tests recognise the decoded image by its width of
// 5.
const std::string kPNG =
    images::testing::EncodePng(5, 2, std::vector<RGBA8>(10, RGBA8{255, 0, 0, 255}));

// A client that must never be called.
class NoTrafficClient final : public http::Client {
 public:
  Result<http::Response> Do(StopToken, const http::Request& r) override {
    ++calls;
    ADD_FAILURE() << "unexpected request to " << r.url;
    return Fail("no traffic expected");
  }
  int calls = 0;
};

// Serves logos on 127.0.0.1: /png/<anything> answers kPNG; other paths as set up per test.
class LogoServer : public ::testing::Test {
 protected:
  // Each request is counted before it is answered, and the lock is dropped before Handle, which
  // takes the same non-recursive mutex for some paths. Binding comes before the thread starts, so
  // port_ is known when a test builds its first URL.
  void SetUp() override {
    server_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard lock(mu_);
        ++requests_[req.path];
        user_agent_ = req.get_header_value("User-Agent");
      }
      Handle(req, res);
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port_, 0);
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  // Release comes first: a handler still waiting in /slow would otherwise hold up the join until
  // its 10 seconds are over.
  void TearDown() override {
    Release();
    server_.stop();
    thread_.join();
  }

  void Handle(const httplib::Request& req, httplib::Response& res) {
    const std::string& p = req.path;
    if (p.starts_with("/png/")) {
      res.set_content(kPNG, "image/png");
    } else if (p == "/missing") {
      res.status = 404;
      res.set_content("not here", "text/plain");
    } else if (p == "/empty") {
      // 204 lies in the accepted 200 to 299 range, so the empty body gets as far as the decoder.
      res.status = 204;
    } else if (p == "/exact") {  // a valid image padded to exactly 2 MiB
      res.set_content(kPNG + std::string(kLogoBodyLimit - kPNG.size(), 'z'), "image/png");
    } else if (p == "/over") {
      // One byte above the limit, which equals the request's body_limit of kLogoBodyLimit + 1.
      res.set_content(kPNG + std::string(kLogoBodyLimit + 1 - kPNG.size(), 'z'), "image/png");
    } else if (p == "/to-file") {
      res.set_redirect("file:///etc/passwd");
    } else if (p == "/to-png") {
      res.set_redirect("/png/target");
    } else if (p == "/flaky") {
      std::lock_guard lock(mu_);
      // The count already includes the current request, so 1 means the first attempt: it gets a
      // 500 and later ones get the image.
      if (requests_[p] == 1) {
        res.status = 500;
      } else {
        res.set_content(kPNG, "image/png");
      }
    } else if (p == "/slow") {
      std::unique_lock lock(mu_);
      // Waiting gives up mu_, so other requests can still be counted. The flag stays set after
      // Release, so a request arriving later does not wait, and the 10 seconds cap the wait if
      // nobody releases it.
      cv_.wait_for(lock, std::chrono::seconds(10), [this] { return released_; });
      res.set_content(kPNG, "image/png");
    } else {
      res.status = 418;
    }
  }

  void Release() {
    std::lock_guard lock(mu_);
    released_ = true;
    cv_.notify_all();
  }

  std::string Url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
  }
  // A path that was never requested reads as 0, because operator[] adds a zero entry.
  int Requests(const std::string& path) {
    std::lock_guard lock(mu_);
    return requests_[path];
  }

  // The client's default agent differs from kLogoUserAgent on purpose of the check below: seeing
  // the logo agent at the server proves that the header set by Fetch wins.
  LogoFetcher fetcher_{std::shared_ptr<http::Client>(
      http::NewClient({.timeout = kLogoRequestTimeout, .default_user_agent = "default-agent"}))};
  LogoContext ctx_;

  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mu_;
  std::condition_variable cv_;
  bool released_ = false;
  std::map<std::string, int> requests_;
  std::string user_agent_;
};

TEST_F(LogoServer, DownloadsDecodesAndCachesByTrimmedURL) {
  const auto first = fetcher_.Fetch(ctx_, "  " + Url("/png/a") + " \n");
  ASSERT_TRUE(first) << first.error().message;
  EXPECT_EQ((*first)->width, 5);
  EXPECT_EQ((*first)->stride, 16);
  EXPECT_EQ((*first)->pixels[0], 76);
  EXPECT_EQ(user_agent_, "Tarnwick-Local-Agent/1.1");

  const auto again = fetcher_.Fetch(ctx_, Url("/png/a"));
  ASSERT_TRUE(again);
  // Comparing addresses shows that the second call returned the very same bitmap, not an equal one
  // decoded again.
  EXPECT_EQ(again->get(), first->get()) << "the cached bitmap is shared";
  EXPECT_EQ(Requests("/png/a"), 1);
}

TEST_F(LogoServer, EvictsTheOldestAfterSixteenOthers) {
  ASSERT_TRUE(fetcher_.Fetch(ctx_, Url("/png/first")));
  // "first" plus 0 to 14 makes 16 entries, which fills the cache without evicting anything.
  for (int i = 0; i < 15; ++i) ASSERT_TRUE(fetcher_.Fetch(ctx_, Url("/png/" + std::to_string(i))));
  ASSERT_TRUE(fetcher_.Fetch(ctx_, Url("/png/first")));  // a hit does not refresh it
  EXPECT_EQ(Requests("/png/first"), 1);
  ASSERT_TRUE(fetcher_.Fetch(ctx_, Url("/png/15")));  // the 17th insertion drops the first
  EXPECT_EQ(fetcher_.Cache().Size(), kLogoCacheEntries);
  ASSERT_TRUE(fetcher_.Fetch(ctx_, Url("/png/first")));
  // The fetch succeeds with or without a cached entry, so only the second request proves that the
  // eviction took place.
  EXPECT_EQ(Requests("/png/first"), 2);
  ASSERT_TRUE(fetcher_.Fetch(ctx_, Url("/png/1")));  // /png/0 left for it, /png/1 stayed
  EXPECT_EQ(Requests("/png/1"), 1);
}

TEST_F(LogoServer, ReportsFailuresAndNeverCachesThem) {
  struct Case {
    const char* path;
    std::string_view error;
  };
  const Case kCases[] = {
      {"/missing", "logo HTTP 404"},
      {"/empty", "image: unknown format"},
      {"/over", "logo exceeds 2MB limit"},
      {"/teapot", "logo HTTP 418"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.path);
    const auto got = fetcher_.Fetch(ctx_, Url(c.path));
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message, c.error);
  }
  // Checked before /flaky, whose second attempt succeeds and adds an entry.
  EXPECT_EQ(fetcher_.Cache().Size(), 0u);

  EXPECT_FALSE(fetcher_.Fetch(ctx_, Url("/flaky")));
  EXPECT_TRUE(fetcher_.Fetch(ctx_, Url("/flaky"))) << "a failure is retried next time";
}

TEST_F(LogoServer, AcceptsABodyOfExactlyTwoMiB) {
  // The body is 2097152 bytes and the client may read 2097153, so the size check passes. The
  // decoder has to accept the padding after the image.
  const auto got = fetcher_.Fetch(ctx_, Url("/exact"));
  ASSERT_TRUE(got) << got.error().message;
  EXPECT_EQ((*got)->width, 5);
}

TEST_F(LogoServer, FollowsRedirectsOnlyToHTTP) {
  const auto followed = fetcher_.Fetch(ctx_, Url("/to-png"));
  ASSERT_TRUE(followed) << followed.error().message;
  EXPECT_EQ(Requests("/png/target"), 1);

  const auto refused = fetcher_.Fetch(ctx_, Url("/to-file"));
  ASSERT_FALSE(refused);
  // "root:" is how a Unix password file usually begins; finding it in the message would mean the
  // redirect had been followed to the local file.
  EXPECT_EQ(refused.error().message.find("root:"), std::string::npos);
  // The one entry is the followed redirect, stored under the requested /to-png and not under its
  // target.
  EXPECT_EQ(fetcher_.Cache().Size(), 1u);
}

TEST_F(LogoServer, TheCallersDeadlineAndStopCutTheRequestShort) {
  // This deadline has been reached by the time Fetch compares it with the clock, so the stop fires
  // without a timer thread.
  LogoContext past{.stop = {}, .deadline = std::chrono::steady_clock::now()};
  EXPECT_FALSE(fetcher_.Fetch(past, Url("/png/late")));

  const auto start = std::chrono::steady_clock::now();
  LogoContext soon{.stop = {}, .deadline = start + std::chrono::milliseconds(200)};
  EXPECT_FALSE(fetcher_.Fetch(soon, Url("/slow")));
  // The 3 second bound is below the client's own 4 second timeout, so it is the 200 ms deadline
  // that must have ended the request.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));

  StopSource stop;
  // Declared after stop, which it uses by reference, so it is destroyed first. The sleep gives the
  // request time to reach /slow before it is cancelled.
  Thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    stop.request_stop();
  });
  // With the maximum deadline no timer is started, which leaves the caller's token as the only
  // stop signal.
  LogoContext cancelled{.stop = stop.get_token(),
                        .deadline = std::chrono::steady_clock::time_point::max()};
  EXPECT_FALSE(fetcher_.Fetch(cancelled, Url("/slow")));
  // Still measured from the first start, so the 5 seconds cover both slow requests together.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(fetcher_.Cache().Size(), 0u);
}

TEST_F(LogoServer, ConcurrentFetchesShareTheCache) {
  std::vector<Thread> workers;
  std::atomic<int> failures = 0;
  workers.reserve(8);
  for (int t = 0; t < 8; ++t) {
    workers.emplace_back([&, t] {
      for (int i = 0; i < 4; ++i) {
        // Each worker asks for all four URLs from a shifted start; worker 5 takes c1, c2, c3, c0.
        // Several may miss on the same URL and download it twice, so the test checks the number of
        // entries and not of requests.
        if (!fetcher_.Fetch(ctx_, Url("/png/c" + std::to_string((t + i) % 4)))) ++failures;
      }
    });
  }
  // Destroying the threads joins them, so failures and the cache size are final when read.
  workers.clear();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(fetcher_.Cache().Size(), 4u);
}

TEST(FetchLogoBitmap, RefusesOtherSchemesWithoutTraffic) {
  auto client = std::make_shared<NoTrafficClient>();
  LogoFetcher fetcher(client);
  for (std::string_view bad : {"", "   ", "HTTP://example.test/logo.png", "Https://x/",
                               "ftp://example.test/logo.png", "file:///etc/passwd", "http:/x",
                               "https:", "//example.test/logo.png", "example.test/logo.png"}) {
    SCOPED_TRACE(bad);
    const auto got = fetcher.Fetch({}, bad);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message, "unsupported logo URL");
    const auto global = FetchLogoBitmap({}, bad);
    ASSERT_FALSE(global);
    EXPECT_EQ(global.error().message, "unsupported logo URL");
  }
  EXPECT_EQ(client->calls, 0);
}

TEST_F(LogoServer, ProcessWideFetcherUsesItsOwnClient) {
  const auto got = FetchLogoBitmap({}, Url("/png/global"));
  ASSERT_TRUE(got) << got.error().message;
  EXPECT_EQ(user_agent_, "Tarnwick-Local-Agent/1.1");
  // The second call must be served by the cache inside the process-wide fetcher, since the request
  // count stays at 1.
  ASSERT_TRUE(FetchLogoBitmap({}, Url("/png/global")));
  EXPECT_EQ(Requests("/png/global"), 1);
}

}  // namespace
}  // namespace tarnwick::pictures
