#include "webui/request_guard.h"

#include <gtest/gtest.h>

namespace tarnwick::webui {
namespace {

TEST(RequestGuard, HostAndOrigin) {
  using O = std::optional<std::string_view>;
  struct Case {
    const char* name;
    O host, origin;
    const char* want;  // nullptr: allowed
  } cases[] = {
      {"loopback with port", "127.0.0.1:18321", std::nullopt, nullptr},
      {"localhost", "localhost:18321", std::nullopt, nullptr},
      {"localhost in capitals", "LOCALHOST", std::nullopt, nullptr},
      {"IPv6 literal", "[::1]:18321", std::nullopt, nullptr},
      {"LAN address literal", "192.168.1.5:18321", std::nullopt, nullptr},
      {"same origin", "127.0.0.1:18321", "http://127.0.0.1:18321", nullptr},
      {"rebinding name", "evil.example:18321", std::nullopt, "forbidden host"},
      {"localhost look-alike", "localhost.evil.example", std::nullopt, "forbidden host"},
      {"missing host", std::nullopt, std::nullopt, "forbidden host"},
      {"empty host", "", std::nullopt, "forbidden host"},
      {"bad port", "127.0.0.1:http", std::nullopt, "forbidden host"},
      {"unclosed bracket", "[::1", std::nullopt, "forbidden host"},
      {"cross-site origin", "127.0.0.1:18321", "http://evil.example", "forbidden origin"},
      {"other port", "127.0.0.1:18321", "http://127.0.0.1:9999", "forbidden origin"},
      {"https origin", "127.0.0.1:18321", "https://127.0.0.1:18321", "forbidden origin"},
      {"null origin", "127.0.0.1:18321", "null", "forbidden origin"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto verdict = checkRequestOrigin(c.host, c.origin);
    if (c.want == nullptr) {
      EXPECT_FALSE(verdict.has_value());
    } else {
      ASSERT_TRUE(verdict.has_value());
      EXPECT_EQ(verdict->status, 403);
      EXPECT_EQ(verdict->message, c.want);
    }
  }
}

}  // namespace
}  // namespace tarnwick::webui
