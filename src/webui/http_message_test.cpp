// The router's own request and reply types: header names found whatever their case, and query
// parameters read the way the scan's port is read (the first value wins, absent reads empty).
#include "webui/http_message.h"

#include <gtest/gtest.h>

namespace tarnwick::webui {
namespace {

TEST(HttpMessage, HeaderNamesIgnoreCaseAndKeepEveryValue) {
  Request req;
  req.headers.emplace("Host", "127.0.0.1:1");
  req.headers.emplace("host", "evil.example");
  req.headers.emplace("Origin", "http://127.0.0.1:1");
  const auto [first, last] = req.headers.equal_range("HOST");
  ASSERT_EQ(std::distance(first, last), 2);
  EXPECT_EQ(first->second, "127.0.0.1:1");  // in the order they came
  EXPECT_EQ(std::next(first)->second, "evil.example");
  EXPECT_EQ(req.headers.count("origin"), 1u);
  EXPECT_EQ(req.headers.count("Origin-X"), 0u);
}

TEST(HttpMessage, ParamReadsTheFirstValue) {
  Request req;
  req.params = {{"port", "9100"}, {"port", "515"}, {"Port", "1"}, {"empty", ""}};
  struct Case {
    const char* name;
    const char* want;
  } cases[] = {{"port", "9100"}, {"Port", "1"}, {"PORT", ""}, {"empty", ""}, {"missing", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(req.Param(c.name), c.want);
  }
}

}  // namespace
}  // namespace tarnwick::webui
