/*
 * Checks the print log through its public calls: Add fills it, List and Find show what was kept,
 * and KeepRendered attaches pictures. Some tests use the default bounds with payloads sized in
 * MiB, others pass tiny bounds so that a few bytes reach a limit. The last test runs several
 * threads against one log and then checks that its ids are still in order.
 */
#include "poller/print_log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/json.h"
#include "base/thread.h"

namespace tarnwick::poller {
namespace {

NewPrint Print(std::string order, std::size_t bytes, PrintKind kind = PrintKind::EscPos) {
  NewPrint p;
  // Built before order is moved away on the next line.
  p.job_token = "job-" + order;
  p.order_number = std::move(order);
  p.output = "Preview Only (No Hardware)";
  p.kind = kind;
  p.payload = std::string(bytes, 'x');
  return p;
}

std::shared_ptr<const std::string> Picture(std::string bytes) {
  return std::make_shared<const std::string>(std::move(bytes));
}

std::vector<std::int64_t> Ids(const PrintLog& log) {
  std::vector<std::int64_t> out;
  for (const PrintEntry& e : log.List()) out.push_back(e.id);
  return out;
}

TEST(PrintLog, ListsNewestFirstWithEveryMember) {
  PrintLog log;
  NewPrint first = Print("1001", 3);
  // A fixed time makes the encoded time_utc predictable.
  first.time = std::chrono::sys_days{std::chrono::year{2026} / 12 / 20} + std::chrono::hours{6};
  first.payload = "abc";
  first.paper_width_mm = 58;
  EXPECT_EQ(log.Add(std::move(first)), 1);
  NewPrint test = Print("TEST", 10, PrintKind::PDF);
  test.job_token = "";
  EXPECT_EQ(log.Add(std::move(test)), 2);

  EXPECT_EQ(Ids(log), (std::vector<std::int64_t>{2, 1}));
  EXPECT_EQ(json::Encode(log.List()[1]),
            R"j({"id":1,"time_utc":"2026-12-20T06:00:00Z","job_token":"job-1001",)j"
            R"j("order_number":"1001","output":"Preview Only (No Hardware)","kind":"escpos",)j"
            R"j("bytes":3})j");
  // Empty members are written too, so the page never has to guess.
  EXPECT_NE(json::Encode(log.List()[0]).find(R"("job_token":"","order_number":"TEST")"),
            std::string::npos);
  EXPECT_EQ(log.List()[0].kind, "pdf");

  // The token is built from the order number, so both texts are far too long here and both must
  // come back cut.
  NewPrint long_order = Print(std::string(5000, '7'), 1);
  log.Add(std::move(long_order));
  EXPECT_LT(log.List()[0].order_number.size(), 1100u);
  EXPECT_LT(log.List()[0].job_token.size(), 1100u);

  const auto kept = log.Find(1);
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(*kept->payload, "abc");
  EXPECT_EQ(kept->paper_width_mm, 58);
  EXPECT_EQ(kept->kind, PrintKind::EscPos);
  EXPECT_EQ(kept->rendered, nullptr);
  // Add returns 0 for a print it does not keep, so 0 must not find one; 4 is the first id not
  // given out after three adds.
  EXPECT_FALSE(log.Find(0).has_value());
  EXPECT_FALSE(log.Find(4).has_value());
}

// 25 adds against a bound of 20 push out ids 1 to 5, so 6 is the oldest left.
TEST(PrintLog, KeepsTheLast20) {
  PrintLog log;
  for (int i = 1; i <= 25; ++i) EXPECT_EQ(log.Add(Print(std::to_string(i), 1)), i);
  const auto list = Ids(log);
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
  // In the case that drops several, 12 MiB join three prints of 4 MiB: 24 is over 16, dropping id
  // 1 gives 20, dropping id 2 gives exactly 16, and id 3 stays.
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
    returned.reserve(c.sizes.size());
    for (const std::size_t size : c.sizes) returned.push_back(log.Add(Print("o", size)));
    EXPECT_EQ(returned, c.returned);
    EXPECT_EQ(Ids(log), c.kept);
  }
}

TEST(PrintLog, CachesPicturesWithinTheirOwnBudget) {
  // Room for 20 prints and 1000 payload bytes but only 10 picture bytes, so the picture budget is
  // the one that is reached.
  PrintLog log(20, 1000, 10);
  for (int i = 1; i <= 3; ++i) log.Add(Print(std::to_string(i), 1));
  log.KeepRendered(1, Picture("aaaa"));
  log.KeepRendered(2, Picture("bbbb"));
  EXPECT_EQ(*log.Find(1)->rendered, "aaaa");
  log.KeepRendered(3, Picture("cccc"));  // 12 bytes: the oldest picture goes, its print stays
  EXPECT_EQ(log.Find(1)->rendered, nullptr);
  EXPECT_EQ(*log.Find(2)->rendered, "bbbb");
  EXPECT_EQ(*log.Find(3)->rendered, "cccc");
  EXPECT_EQ(Ids(log).size(), 3u);

  log.KeepRendered(2, Picture("bb"));  // a fresh picture replaces the old one and its bytes
  // Print 2 now holds 2 bytes and print 3 holds 4, so these 4 bring the total to exactly 10 and
  // nothing is dropped.
  log.KeepRendered(1, Picture("aaaa"));
  EXPECT_EQ(*log.Find(2)->rendered, "bb");
  EXPECT_EQ(*log.Find(3)->rendered, "cccc");
  EXPECT_EQ(*log.Find(1)->rendered, "aaaa");

  // The refusal comes before the slot is touched, so the picture cached earlier stays.
  log.KeepRendered(2, Picture(std::string(11, 'z')));  // larger than the budget: not cached
  EXPECT_EQ(*log.Find(2)->rendered, "bb");
  log.KeepRendered(9, Picture("q"));  // no such print
  EXPECT_FALSE(log.Find(9).has_value());
}

// A print dropped while a reader holds it stays whole for that reader; its picture's bytes leave
// the budget with it.
TEST(PrintLog, DroppedPrintsStayReadableAndFreeTheirPictureBudget) {
  PrintLog log(1, 1000, 4);
  log.Add(Print("1", 5));
  log.KeepRendered(1, Picture("abcd"));
  // The copy shares the payload and the picture, which keeps both alive when the next Add evicts
  // the print.
  const auto held = log.Find(1);
  log.Add(Print("2", 5));
  EXPECT_FALSE(log.Find(1).has_value());
  EXPECT_EQ(*held->payload, "xxxxx");
  EXPECT_EQ(*held->rendered, "abcd");
  log.KeepRendered(2, Picture("wxyz"));  // fits only if the dropped picture's bytes were given back
  EXPECT_EQ(*log.Find(2)->rendered, "wxyz");
}

TEST(PrintLog, AddsAndReadsFromSeveralThreads) {
  // 20 payloads of 100 bytes are 2000, below the 6400 allowed, so the count is the bound that
  // drops prints.
  PrintLog log(20, 64uz * 100);
  std::vector<Thread> threads;
  threads.reserve(4);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&log] {
      for (int i = 0; i < 200; ++i) {
        const std::int64_t id = log.Add(Print("o", 100));
        // Other threads may add 20 newer prints between these calls, so the print can be gone at
        // Find or again at KeepRendered; both must cope.
        if (log.Find(id)) log.KeepRendered(id, Picture(std::string(10, 'p')));
        log.List();
      }
    });
  }
  // The checks below count on all the adds being done, so the threads are ended first.
  threads.clear();
  const auto list = Ids(log);
  ASSERT_EQ(list.size(), 20u);
  // 4 threads with 200 adds each use ids 1 to 800. Ids fall strictly along the list because Add
  // takes the id and appends the slot under one lock.
  EXPECT_EQ(list.front(), 800);
  for (std::size_t i = 1; i < list.size(); ++i) EXPECT_GT(list[i - 1], list[i]);
}

}  // namespace
}  // namespace tarnwick::poller
