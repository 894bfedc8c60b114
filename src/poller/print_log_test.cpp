#include "poller/print_log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/json.h"

namespace tarnwick::poller {
namespace {

NewPrint print(std::string order, std::size_t bytes, PrintKind kind = PrintKind::EscPos) {
  NewPrint p;
  p.JobToken = "job-" + order;
  p.OrderNumber = std::move(order);
  p.Output = "Preview Only (No Hardware)";
  p.Kind = kind;
  p.Payload = std::string(bytes, 'x');
  return p;
}

std::shared_ptr<const std::string> picture(std::string bytes) {
  return std::make_shared<const std::string>(std::move(bytes));
}

std::vector<std::int64_t> ids(const PrintLog& log) {
  std::vector<std::int64_t> out;
  for (const PrintEntry& e : log.List()) out.push_back(e.Id);
  return out;
}

TEST(PrintLog, ListsNewestFirstWithEveryMember) {
  PrintLog log;
  NewPrint first = print("1001", 3);
  first.Time = std::chrono::sys_days{std::chrono::year{2026} / 12 / 20} + std::chrono::hours{6};
  first.Payload = "abc";
  first.PaperWidthMM = 58;
  EXPECT_EQ(log.Add(std::move(first)), 1);
  NewPrint test = print("TEST", 10, PrintKind::PDF);
  test.JobToken = "";
  EXPECT_EQ(log.Add(std::move(test)), 2);

  EXPECT_EQ(ids(log), (std::vector<std::int64_t>{2, 1}));
  EXPECT_EQ(json::Encode(log.List()[1]),
            R"j({"id":1,"time_utc":"2026-12-20T06:00:00Z","job_token":"job-1001",)j"
            R"j("order_number":"1001","output":"Preview Only (No Hardware)","kind":"escpos",)j"
            R"j("bytes":3})j");
  // Empty members are written too, so the page never has to guess.
  EXPECT_NE(json::Encode(log.List()[0]).find(R"("job_token":"","order_number":"TEST")"),
            std::string::npos);
  EXPECT_EQ(log.List()[0].Kind, "pdf");

  NewPrint long_order = print(std::string(5000, '7'), 1);
  log.Add(std::move(long_order));
  EXPECT_LT(log.List()[0].OrderNumber.size(), 1100u);
  EXPECT_LT(log.List()[0].JobToken.size(), 1100u);

  const auto kept = log.Find(1);
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(*kept->Payload, "abc");
  EXPECT_EQ(kept->PaperWidthMM, 58);
  EXPECT_EQ(kept->Kind, PrintKind::EscPos);
  EXPECT_EQ(kept->Rendered, nullptr);
  EXPECT_FALSE(log.Find(0).has_value());
  EXPECT_FALSE(log.Find(4).has_value());
}

TEST(PrintLog, KeepsTheLast20) {
  PrintLog log;
  for (int i = 1; i <= 25; ++i) EXPECT_EQ(log.Add(print(std::to_string(i), 1)), i);
  const auto list = ids(log);
  ASSERT_EQ(list.size(), 20u);
  EXPECT_EQ(list.front(), 25);
  EXPECT_EQ(list.back(), 6);
  EXPECT_FALSE(log.Find(5).has_value());
  EXPECT_TRUE(log.Find(6).has_value());
}

// The byte bound drops as many of the oldest as it takes, and only those.
TEST(PrintLog, KeepsAtMost16MiBDroppingTheOldest) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  struct Case {
    const char* name;
    std::vector<std::size_t> sizes;
    std::vector<std::int64_t> returned;
    std::vector<std::int64_t> kept;  // newest first
  };
  const Case cases[] = {
      {"exactly the bound", {8 * kMiB, 8 * kMiB}, {1, 2}, {2, 1}},
      {"one byte over drops the oldest", {8 * kMiB, 8 * kMiB, 1}, {1, 2, 3}, {3, 2}},
      {"a big one drops several", {4 * kMiB, 4 * kMiB, 4 * kMiB, 12 * kMiB}, {1, 2, 3, 4}, {4, 3}},
      {"one payload of the whole bound", {1, 16 * kMiB}, {1, 2}, {2}},
      // No id is used up by a payload that is not kept.
      {"too large is not kept and drops nothing", {1, 16 * kMiB + 1, 2}, {1, 0, 2}, {2, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PrintLog log;
    std::vector<std::int64_t> returned;
    for (const std::size_t size : c.sizes) returned.push_back(log.Add(print("o", size)));
    EXPECT_EQ(returned, c.returned);
    EXPECT_EQ(ids(log), c.kept);
  }
}

TEST(PrintLog, CachesPicturesWithinTheirOwnBudget) {
  PrintLog log(20, 1000, 10);
  for (int i = 1; i <= 3; ++i) log.Add(print(std::to_string(i), 1));
  log.KeepRendered(1, picture("aaaa"));
  log.KeepRendered(2, picture("bbbb"));
  EXPECT_EQ(*log.Find(1)->Rendered, "aaaa");
  log.KeepRendered(3, picture("cccc"));  // 12 bytes: the oldest picture goes, its print stays
  EXPECT_EQ(log.Find(1)->Rendered, nullptr);
  EXPECT_EQ(*log.Find(2)->Rendered, "bbbb");
  EXPECT_EQ(*log.Find(3)->Rendered, "cccc");
  EXPECT_EQ(ids(log).size(), 3u);

  log.KeepRendered(2, picture("bb"));  // a fresh picture replaces the old one and its bytes
  log.KeepRendered(1, picture("aaaa"));
  EXPECT_EQ(*log.Find(2)->Rendered, "bb");
  EXPECT_EQ(*log.Find(3)->Rendered, "cccc");
  EXPECT_EQ(*log.Find(1)->Rendered, "aaaa");

  log.KeepRendered(2, picture(std::string(11, 'z')));  // larger than the budget: not cached
  EXPECT_EQ(*log.Find(2)->Rendered, "bb");
  log.KeepRendered(9, picture("q"));  // no such print
  EXPECT_FALSE(log.Find(9).has_value());
}

// A print dropped while a reader holds it stays whole for that reader; its picture's bytes leave
// the budget with it.
TEST(PrintLog, DroppedPrintsStayReadableAndFreeTheirPictureBudget) {
  PrintLog log(1, 1000, 4);
  log.Add(print("1", 5));
  log.KeepRendered(1, picture("abcd"));
  const auto held = log.Find(1);
  log.Add(print("2", 5));
  EXPECT_FALSE(log.Find(1).has_value());
  EXPECT_EQ(*held->Payload, "xxxxx");
  EXPECT_EQ(*held->Rendered, "abcd");
  log.KeepRendered(2, picture("wxyz"));  // fits only if the dropped picture's bytes were given back
  EXPECT_EQ(*log.Find(2)->Rendered, "wxyz");
}

TEST(PrintLog, AddsAndReadsFromSeveralThreads) {
  PrintLog log(20, 64 * 100);
  std::vector<std::jthread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&log] {
      for (int i = 0; i < 200; ++i) {
        const std::int64_t id = log.Add(print("o", 100));
        if (log.Find(id)) log.KeepRendered(id, picture(std::string(10, 'p')));
        log.List();
      }
    });
  }
  threads.clear();
  const auto list = ids(log);
  ASSERT_EQ(list.size(), 20u);
  EXPECT_EQ(list.front(), 800);
  for (std::size_t i = 1; i < list.size(); ++i) EXPECT_GT(list[i - 1], list[i]);
}

}  // namespace
}  // namespace tarnwick::poller
