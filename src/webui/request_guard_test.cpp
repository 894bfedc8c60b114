#include "webui/request_guard.h"

#include <gtest/gtest.h>

namespace tarnwick::webui {
namespace {

TEST(RequestGuard, HostOriginAndFetchMetadata) {
  using V = std::vector<std::string_view>;
  const V here = {"127.0.0.1:18321"};
  struct Case {
    const char* name;
    V host, origin, fetch_site;
    int status;  // 0: allowed
    const char* want;
  } cases[] = {
      {"loopback with port", here, {}, {}, 0, nullptr},
      {"localhost", {"localhost:18321"}, {}, {}, 0, nullptr},
      {"localhost in capitals", {"LOCALHOST"}, {}, {}, 0, nullptr},
      {"IPv6 literal", {"[::1]:18321"}, {}, {}, 0, nullptr},
      {"LAN address literal", {"192.168.1.5:18321"}, {}, {}, 0, nullptr},
      {"same origin", here, {"http://127.0.0.1:18321"}, {}, 0, nullptr},
      {"page's own fetch", here, {"http://127.0.0.1:18321"}, {"same-origin"}, 0, nullptr},
      {"typed into the address bar", here, {}, {"none"}, 0, nullptr},
      {"rebinding name", {"evil.example:18321"}, {}, {}, 403, "forbidden host"},
      {"localhost look-alike", {"localhost.evil.example"}, {}, {}, 403, "forbidden host"},
      {"missing host", {}, {}, {}, 403, "forbidden host"},
      {"empty host", {""}, {}, {}, 403, "forbidden host"},
      {"bad port", {"127.0.0.1:http"}, {}, {}, 403, "forbidden host"},
      {"unclosed bracket", {"[::1"}, {}, {}, 403, "forbidden host"},
      {"two hosts", {"127.0.0.1:18321", "127.0.0.1:18321"}, {}, {}, 400, "duplicate Host header"},
      {"two hosts, one foreign",
       {"127.0.0.1:18321", "evil.example"},
       {},
       {},
       400,
       "duplicate Host header"},
      {"cross-site origin", here, {"http://evil.example"}, {}, 403, "forbidden origin"},
      {"other port", here, {"http://127.0.0.1:9999"}, {}, 403, "forbidden origin"},
      {"https origin", here, {"https://127.0.0.1:18321"}, {}, 403, "forbidden origin"},
      {"null origin", here, {"null"}, {}, 403, "forbidden origin"},
      {"second origin foreign",
       here,
       {"http://127.0.0.1:18321", "http://evil.example"},
       {},
       403,
       "forbidden origin"},
      {"image on another site", here, {}, {"cross-site"}, 403, "forbidden origin"},
      {"page on another local port", here, {}, {"same-site"}, 403, "forbidden origin"},
      {"fetch metadata in capitals", here, {}, {" Cross-Site"}, 403, "forbidden origin"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto verdict = CheckRequestHeaders(
        {c.host, c.origin, c.fetch_site, "POST", "/api/poll-now", {"navigate"}, {}});
    if (c.status == 0) {
      EXPECT_FALSE(verdict.has_value());
    } else {
      ASSERT_TRUE(verdict.has_value());
      EXPECT_EQ(verdict->status, c.status);
      EXPECT_EQ(verdict->message, c.want);
    }
  }
}

// A link from another site may open the page; nothing else from another site gets in.
TEST(RequestGuard, CrossSiteOnlyForAVisitOfThePage) {
  using V = std::vector<std::string_view>;
  struct Case {
    const char* name;
    std::string_view method, path;
    V mode, dest;
    bool allowed;
  } cases[] = {
      {"link to the page", "GET", "/", {"navigate"}, {"document"}, true},
      {"link, no destination sent", "GET", "/", {"navigate"}, {}, true},
      {"page in a frame", "GET", "/", {"navigate"}, {"iframe"}, false},
      {"form posted to the page", "POST", "/", {"navigate"}, {"document"}, false},
      {"link to the API", "GET", "/api/status", {"navigate"}, {"document"}, false},
      {"link to a preview", "GET", "/api/prints/1/preview", {"navigate"}, {"document"}, false},
      {"script fetch of the page", "GET", "/", {"cors"}, {"empty"}, false},
      {"image of the page", "GET", "/", {"no-cors"}, {"image"}, false},
      {"no mode sent", "GET", "/", {}, {"document"}, false},
      {"second mode not navigate", "GET", "/", {"navigate", "cors"}, {"document"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const GuardHeaders h{.host = {"127.0.0.1:18321"},
                         .origin = {},
                         .fetch_site = {"cross-site"},
                         .method = c.method,
                         .path = c.path,
                         .fetch_mode = c.mode,
                         .fetch_dest = c.dest};
    const auto verdict = CheckRequestHeaders(h);
    EXPECT_EQ(!verdict.has_value(), c.allowed);
    if (verdict) {
      EXPECT_EQ(verdict->status, 403);
    }
  }
  // Another site's name in Host stays out even for a visit.
  EXPECT_TRUE(CheckRequestHeaders({.host = {"evil.example"},
                                   .origin = {},
                                   .fetch_site = {"cross-site"},
                                   .method = "GET",
                                   .path = "/",
                                   .fetch_mode = {"navigate"},
                                   .fetch_dest = {}}));
}

}  // namespace
}  // namespace tarnwick::webui
