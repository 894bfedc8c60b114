#include "http/http_redirect.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnwick::http {
namespace {

constexpr std::string_view kAgent = "127.0.0.1:18321";
constexpr std::string_view kStore = "https://shop.example/wp-json/x/poll";
constexpr std::string_view kPlainStore = "http://shop.example/wp-json/x/poll";
constexpr std::string_view kLocalStore = "http://127.0.0.1:8787/wp-json/x/poll";

struct Case {
  std::string name{};
  std::string_view origin;
  std::string location{};
  int status = 302;
  std::string_view method = "POST";
  int followed = 0;
  std::string_view agent = kAgent;
  // Followed: the target and how; refused: the whole error text.
  std::string url{};
  bool as_get = false;
  bool same_host = false;
  bool upgrade = false;
  std::string refused{};
};

Result<RedirectStep> Decide(const Case& c) {
  return DecideRedirect({.origin = c.origin,
                         .current = c.origin,
                         .location = c.location,
                         .status = c.status,
                         .method = c.method,
                         .has_body = c.method == "POST",
                         .followed = c.followed,
                         .agent_address = c.agent});
}

std::string Refused(std::string_view target, std::string_view why) {
  return "redirect to " + std::string(target) + " refused: " + std::string(why);
}

constexpr std::string_view kOwn = "it points at this agent's own web page";
constexpr std::string_view kLocal =
    "it points at a local address (loopback, link-local or unspecified)";

TEST(DecideRedirect, FollowsOrRefusesEachHop) {
  const Case cases[] = {
      {.name = "307 keeps the post on the same host",
       .origin = kStore,
       .location = "/moved/poll",
       .status = 307,
       .url = "https://shop.example/moved/poll",
       .same_host = true},
      {.name = "302 of a post elsewhere becomes a GET without credentials",
       .origin = kStore,
       .location = "https://cdn.example/x",
       .url = "https://cdn.example/x",
       .as_get = true},
      {.name = "303 of a GET stays a GET",
       .origin = kStore,
       .location = "https://cdn.example/x",
       .status = 303,
       .method = "GET",
       .url = "https://cdn.example/x"},
      {.name = "308 of a GET may go to another host",
       .origin = kStore,
       .location = "https://cdn.example/logo.png",
       .status = 308,
       .method = "GET",
       .url = "https://cdn.example/logo.png"},
      {.name = "307 of a post to another host",
       .origin = kStore,
       .location = "https://user:secret@other.example/x",
       .status = 307,
       .refused = Refused("https://user:***@other.example/x",
                          "a 307 may repeat the request only on the same host")},
      {.name = "308 of a post to another port",
       .origin = "http://shop.example:8080/p",
       .location = "https://shop.example:8443/p",
       .status = 308,
       .refused = Refused("https://shop.example:8443/p",
                          "a 308 may repeat the request only on the same host")},
      {.name = "https to http on the same name",
       .origin = kStore,
       .location = "http://shop.example/wp-json/x/poll",
       .method = "GET",
       .refused = Refused("http://shop.example/wp-json/x/poll", "it leaves https for plain http")},
      {.name = "a fourth redirect",
       .origin = kStore,
       .location = "/again",
       .followed = 3,
       .refused = Refused("https://shop.example/again", "more than 3 redirects")},
      {.name = "a third redirect",
       .origin = kStore,
       .location = "/again",
       .followed = 2,
       .url = "https://shop.example/again",
       .as_get = true,
       .same_host = true},
      {.name = "another scheme",
       .origin = kStore,
       .location = "ftp://shop.example/x",
       .refused = Refused("ftp://shop.example/x", "only http and https addresses are followed")},
      {.name = "a Location that does not parse",
       .origin = kStore,
       .location = "http://[::1",
       .refused = Refused("\"http://[::1\"", "not a valid address")},
      // The agent itself, also when the store is on this computer.
      {.name = "quit route of the agent",
       .origin = kLocalStore,
       .location = "http://127.0.0.1:18321/api/quit",
       .status = 307,
       .refused = Refused("http://127.0.0.1:18321/api/quit", kOwn)},
      {.name = "agent by name",
       .origin = kLocalStore,
       .location = "http://LocalHost.:18321/api/config",
       .refused = Refused("http://LocalHost.:18321/api/config", kOwn)},
      {.name = "agent over IPv6",
       .origin = kLocalStore,
       .location = "http://[::1]:18321/",
       .refused = Refused("http://[::1]:18321/", kOwn)},
      {.name = "agent through the unspecified address",
       .origin = kLocalStore,
       .location = "http://0.0.0.0:18321/",
       .refused = Refused("http://0.0.0.0:18321/", kOwn)},
      {.name = "agent on every interface, reached by a LAN address",
       .origin = kPlainStore,
       .location = "http://192.168.1.5:18321/",
       .method = "GET",
       .agent = ":18321",
       .refused = Refused("http://192.168.1.5:18321/", kOwn)},
      {.name = "a local store may redirect to another local port",
       .origin = kLocalStore,
       .location = "http://localhost:9000/p",
       .method = "GET",
       .url = "http://localhost:9000/p"},
      {.name = "a LAN host on the agent's port when the agent is on loopback",
       .origin = kStore,
       .location = "https://192.168.1.5:18321/",
       .method = "GET",
       .url = "https://192.168.1.5:18321/"},
      // Permanent moves of a plain-http store to https.
      {.name = "301 upgrade",
       .origin = kPlainStore,
       .location = "https://shop.example/wp-json/x/poll",
       .status = 301,
       .url = "https://shop.example/wp-json/x/poll",
       .as_get = true,
       .same_host = true,
       .upgrade = true},
      {.name = "308 upgrade keeps the post",
       .origin = kPlainStore,
       .location = "https://shop.example:443/wp-json/x/poll",
       .status = 308,
       .url = "https://shop.example/wp-json/x/poll",
       .same_host = true,
       .upgrade = true},
      {.name = "302 upgrade is not permanent",
       .origin = kPlainStore,
       .location = "https://shop.example/wp-json/x/poll",
       .method = "GET",
       .url = "https://shop.example/wp-json/x/poll",
       .same_host = true},
      {.name = "301 to https elsewhere is no upgrade",
       .origin = kPlainStore,
       .location = "https://other.example/wp-json/x/poll",
       .status = 301,
       .url = "https://other.example/wp-json/x/poll",
       .as_get = true},
      {.name = "301 upgrade after another redirect",
       .origin = kPlainStore,
       .location = "https://shop.example/wp-json/x/poll",
       .status = 301,
       .method = "GET",
       .followed = 1,
       .url = "https://shop.example/wp-json/x/poll",
       .same_host = true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = Decide(c);
    if (!c.refused.empty()) {
      ASSERT_FALSE(got) << got->url;
      EXPECT_EQ(got.error().message, c.refused);
      EXPECT_EQ(got.error().kind, ErrorKind::Invalid);
      continue;
    }
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(got->url, c.url);
    EXPECT_EQ(got->as_get, c.as_get);
    EXPECT_EQ(got->same_host, c.same_host);
    EXPECT_EQ(got->permanent_upgrade, c.upgrade);
  }
}

TEST(DecideRedirect, LocalTargetsNeedALocalOrigin) {
  for (const char* target :
       {"http://127.0.0.2/", "http://127.1/", "http://2130706433/", "http://0x7f.0.0.1/",
        "http://localhost/", "http://shop.localhost/", "http://LOCALHOST./",
        "http://169.254.169.254/latest/meta-data", "http://0.0.0.0/", "http://[::1]/",
        "http://[::]/", "http://[fe80::1]/", "http://[::ffff:127.0.0.1]/",
        "http://[::ffff:7f00:1]/", "http://[::ffff:169.254.1.1]/", "http://[0:0:0:0:0:0:0:1]/"}) {
    SCOPED_TRACE(target);
    const auto from_remote = Decide({.origin = kPlainStore, .location = target, .method = "GET"});
    ASSERT_FALSE(from_remote);
    EXPECT_TRUE(from_remote.error().message.ends_with(kLocal)) << from_remote.error().message;
    EXPECT_TRUE(Decide({.origin = kLocalStore, .location = target, .method = "GET"}));
  }
  // Names and addresses that only look local.
  for (const char* target :
       {"http://localhost.example/", "http://128.0.0.1/", "http://169.253.0.1/",
        "http://[fe00::1]/", "http://[::ffff:8.8.8.8]/"}) {
    SCOPED_TRACE(target);
    EXPECT_TRUE(Decide({.origin = kPlainStore, .location = target, .method = "GET"}));
  }
}

}  // namespace
}  // namespace tarnwick::http
