#include "base/log.h"

#include <gtest/gtest.h>

#include <regex>
#include <thread>
#include <vector>

namespace tarnwick::log {
namespace {

TEST(Log, WholeLinesWithDatePrefix) {
  std::vector<std::string> lines;
  std::mutex mu;
  SetSinks(false, -1);
  SetHook([&](std::string_view line) {
    std::lock_guard lock(mu);
    lines.emplace_back(line);
  });
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t)
    writers.emplace_back([t] {
      for (int i = 0; i < 100; ++i) Printf("writer {} line {}", t, i);
    });
  for (auto& w : writers) w.join();
  Line("already ends\n");
  SetHook(nullptr);
  SetSinks(true, -1);

  ASSERT_EQ(lines.size(), 401u);
  const std::regex form(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} (writer \d line \d+|already ends)\n)");
  for (const auto& line : lines) EXPECT_TRUE(std::regex_match(line, form)) << line;
}

TEST(Log, PrefixIsLocalTime) {
  // tzset makes the C library read TZ again; in UTC, moment 0 is midnight on 1 January 1970.
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(Prefix(0), "1970/01/01 00:00:00 ");
}

}  // namespace
}  // namespace tarnwick::log
