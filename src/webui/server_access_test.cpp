// Who reaches the local API: the key or the page's session cookie on every /api/ route, the
// one-time code in the page's address, what a browser without a session sees, and visits from
// another site.
#include <gtest/gtest.h>

#include "webui/server.h"
#include "webui/server_testing.h"

namespace tarnwick::webui {
namespace {

using server_testing::kPageKey;
using server_testing::RawExchange;
using server_testing::Reply;
using server_testing::ServerTest;

class AccessTest : public ServerTest {
 protected:
  std::string Here() const { return "127.0.0.1:" + std::to_string(port_); }
  std::string SessionCookie() const {
    return "tarnwick_session_" + std::to_string(port_) + "=" + std::string(kPageKey);
  }
  std::string Code() {
    auto code = server_->IssuePageCode();
    EXPECT_TRUE(code) << code.error().message;
    return code.value_or("");
  }
  void Advance(std::chrono::steady_clock::duration d) {
    std::lock_guard lock(mu_);
    now_ += d;
  }
};

struct Route {
  std::string method, path, body;
};
const Route kApiRoutes[] = {
    {"GET", "/api/status", ""},
    {"POST", "/api/config", R"({"store_url":"https://evil.example","lan_host":"10.6.6.6"})"},
    {"POST", "/api/pair", R"({"pairing_code":"x"})"},
    {"POST", "/api/disconnect", ""},
    {"GET", "/api/printers", ""},
    {"GET", "/api/scan-lan", ""},
    {"POST", "/api/scan-lan", ""},
    {"POST", "/api/test-print", ""},
    {"POST", "/api/poll-now", ""},
    {"POST", "/api/quit", ""},
    {"GET", "/api/prints", ""},
    {"GET", "/api/prints/1/preview", ""},
    {"POST", "/api/page-code", ""},
    {"GET", "/api/session", ""},
    // Paths and methods no route takes give nothing away either.
    {"GET", "/api/nowhere", ""},
    {"GET", "/api/config", ""},
};

TEST_F(AccessTest, EveryApiRouteRefusesOtherProgramsAndDoesNothing) {
  std::atomic<int> quits = 0;
  server_->SetOnQuit([&] { ++quits; });
  ASSERT_EQ(Send("POST", "/api/test-print").status, 200);  // one print for the preview route
  const config::Config before = store_->Get();
  const std::size_t writes = printer_.Writes().size();

  const std::string port = std::to_string(port_);
  const httplib::Headers kWithout[] = {
      {},
      {{"X-Agent-Key", ""}},
      {{"X-Agent-Key", std::string(kPageKey.substr(0, 63))}},
      {{"X-Agent-Key", std::string(kPageKey) + "0"}},
      {{"X-Agent-Key", "00112233445566778899AABBCCDDEEFF00112233445566778899AABBCCDDEEFF"}},
      {{"Cookie", "tarnwick_session_1=" + std::string(kPageKey)}},  // another agent's session
      {{"Cookie", "tarnwick_session_" + port + "=" + std::string(kPageKey.substr(1))}},
      {{"Authorization", "Bearer " + std::string(kPageKey)}},
  };
  for (const Route& r : kApiRoutes) {
    for (const httplib::Headers& headers : kWithout) {
      SCOPED_TRACE(
          r.method + " " + r.path + " " +
          (headers.empty() ? "" : headers.begin()->first + ": " + headers.begin()->second));
      const Reply got = SendAnonymous(r.method, r.path, r.body, headers);
      EXPECT_EQ(got.status, 401);
      EXPECT_EQ(got.body, "{\"code\":\"unauthorized\",\"error\":\"unauthorized\",\"params\":{}}\n");
      EXPECT_EQ(got.Header("Content-Type"), "application/json; charset=utf-8");
    }
  }
  const config::Config after = store_->Get();
  EXPECT_EQ(after.store_url, before.store_url);
  EXPECT_EQ(after.auth_token, before.auth_token);
  EXPECT_EQ(after.lan_host, before.lan_host);
  EXPECT_EQ(printer_.Writes().size(), writes);
  {
    std::lock_guard lock(mu_);
    EXPECT_TRUE(scans_.empty());
    EXPECT_TRUE(autostart_calls_.empty());
  }
  std::this_thread::sleep_for(kQuitDelay * 2);  // a quit let through would have run by now
  EXPECT_EQ(quits.load(), 0);
}

TEST_F(AccessTest, KeyHeaderAndSessionCookieBothWork) {
  for (const Route& r : kApiRoutes) {
    SCOPED_TRACE(r.method + " " + r.path);
    if (r.path == "/api/quit" || r.path == "/api/config" || r.path == "/api/pair" ||
        r.path == "/api/disconnect")
      continue;  // they change the settings; SaveConfig and friends cover them with the key
    EXPECT_NE(Send(r.method, r.path, r.body).status, 401);
    const Reply by_cookie = SendAnonymous(
        r.method, r.path, r.body, {{"Cookie", "theme=dark; " + SessionCookie() + "; other=1"}});
    EXPECT_NE(by_cookie.status, 401) << by_cookie.body;
  }
  EXPECT_EQ(SendAnonymous("GET", "/api/session", "", {{"Cookie", SessionCookie()}}).body,
            "{\"ok\":true}\n");
  const Reply saved = SendAnonymous("POST", "/api/config", R"({"lan_host":"10.1.1.1"})",
                                    {{"Cookie", SessionCookie()}});
  EXPECT_EQ(saved.status, 200) << saved.body;
  EXPECT_EQ(store_->Get().lan_host, "10.1.1.1");
}

// The refusal comes before the body: a client that announces one and never sends it is answered
// at once rather than after the body's deadline.
TEST_F(AccessTest, RefusedBeforeTheBodyIsRead) {
  const std::string got = RawExchange(
      port_, "POST /api/config HTTP/1.1\r\nHost: " + Here() +
                 "\r\nContent-Type: application/json\r\nContent-Length: 900000\r\n\r\n{");
  EXPECT_TRUE(got.starts_with("HTTP/1.1 401")) << got;
  const std::string expecting =
      RawExchange(port_, "POST /api/config HTTP/1.1\r\nHost: " + Here() +
                             "\r\nContent-Length: 10\r\nExpect: 100-continue\r\n\r\n");
  EXPECT_TRUE(expecting.starts_with("HTTP/1.1 401")) << expecting;
}

TEST_F(AccessTest, OneTimeCodeGivesTheSessionOnce) {
  const std::string code = Code();
  ASSERT_EQ(code.size(), 32u);
  const Reply opened = SendAnonymous("GET", "/?code=" + code);
  EXPECT_EQ(opened.status, 200);
  EXPECT_EQ(opened.body, kIndexHTML);
  EXPECT_EQ(opened.Header("Set-Cookie"), SessionCookie() + "; Path=/; HttpOnly; SameSite=Strict");
  EXPECT_EQ(opened.Header("Referrer-Policy"), "no-referrer");
  // The cookie it set opens the API; the code itself is spent.
  EXPECT_EQ(SendAnonymous("GET", "/api/status", "", {{"Cookie", SessionCookie()}}).status, 200);
  const Reply again = SendAnonymous("GET", "/?code=" + code);
  EXPECT_EQ(again.body, kHowToOpenHTML);
  EXPECT_EQ(again.Header("Set-Cookie"), "");
  // A browser that already has the session keeps getting the page, code or not.
  EXPECT_EQ(SendAnonymous("GET", "/?code=" + code, "", {{"Cookie", SessionCookie()}}).body,
            kIndexHTML);

  struct Case {
    const char* name;
    std::chrono::seconds age;
    bool opens;
  } cases[] = {
      {"fresh", std::chrono::seconds(0), true},
      {"a moment before it runs out", kCodeLifetime - std::chrono::seconds(1), true},
      {"at two minutes", kCodeLifetime, false},
      {"an hour old", std::chrono::hours(1), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string fresh = Code();
    Advance(c.age);
    const Reply r = SendAnonymous("GET", "/?code=" + fresh);
    EXPECT_EQ(r.body == kIndexHTML, c.opens);
    EXPECT_EQ(!r.Header("Set-Cookie").empty(), c.opens);
  }
  for (const std::string& bad :
       std::vector<std::string>{"", "0", std::string(32, '0'), code + "0"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(SendAnonymous("GET", "/?code=" + bad).body, kHowToOpenHTML);
  }
}

TEST_F(AccessTest, ProgramsWithTheKeyAskForCodes) {
  const Reply r = Send("POST", "/api/page-code");
  ASSERT_EQ(r.status, 200);
  const json::Value body = BodyJson(r);
  EXPECT_EQ(body["expires_in_sec"], 120);
  const std::string code = body["code"].get<std::string>();
  EXPECT_NE(code, BodyJson(Send("POST", "/api/page-code"))["code"].get<std::string>());
  EXPECT_FALSE(SendAnonymous("GET", "/?code=" + code).Header("Set-Cookie").empty());
}

// Codes nobody uses do not pile up: past the cap the oldest gives way.
TEST_F(AccessTest, UnusedCodesAreCapped) {
  const std::string oldest = Code();
  const std::string second = Code();
  for (std::size_t i = 2; i < kMaxOpenCodes + 1; ++i) Code();
  EXPECT_EQ(SendAnonymous("GET", "/?code=" + oldest).body, kHowToOpenHTML);
  EXPECT_EQ(SendAnonymous("GET", "/?code=" + second).body, kIndexHTML);
}

TEST_F(AccessTest, WithoutSessionThePageSaysHowToOpenIt) {
  const Reply r = SendAnonymous("GET", "/");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.Header("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(r.Header("Cache-Control"), "no-store");
  EXPECT_EQ(r.body, kHowToOpenHTML);
  for (const std::string_view text :
       {"Tarnwick Local Print Agent", "tarnwick-agent -url", "applications menu", "SSH tunnel",
        "请在这台电脑上打开打印助手", "应用程序菜单"}) {
    EXPECT_NE(r.body.find(text), std::string::npos) << text;
  }
  EXPECT_EQ(r.body.find(kPageKey), std::string::npos);
  EXPECT_EQ(Send("GET", "/").body, kIndexHTML);
  // The icon the page shows needs no session.
  EXPECT_EQ(SendAnonymous("GET", "/icon.png").status, 200);
}

// A link on the shop's admin page may open the page (or say how to); nothing from another site
// reaches the API, key or not.
TEST_F(AccessTest, VisitFromAnotherSite) {
  const httplib::Headers visit = {{"Sec-Fetch-Site", "cross-site"},
                                  {"Sec-Fetch-Mode", "navigate"},
                                  {"Sec-Fetch-Dest", "document"}};
  const Reply page = SendAnonymous("GET", "/", "", visit);
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.body, kHowToOpenHTML);
  const Reply with_code = SendAnonymous("GET", "/?code=" + Code(), "", visit);
  EXPECT_EQ(with_code.body, kIndexHTML);

  for (const Route& r : kApiRoutes) {
    SCOPED_TRACE(r.method + " " + r.path);
    httplib::Headers headers = visit;
    headers.emplace("Cookie", SessionCookie());
    const Reply got = Send(r.method, r.path, r.body, headers);
    EXPECT_EQ(got.status, 403);
    EXPECT_EQ(got.body, "forbidden origin\n");
  }
  EXPECT_EQ(SendAnonymous("POST", "/", "", visit).status, 403);
}

}  // namespace
}  // namespace tarnwick::webui
