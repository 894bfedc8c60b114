// Receipt previews drawn on request: one render per print, two at a time, stopped when nobody
// waits any more, and refused with 422 past the budget.
#include "webui/print_preview.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "ticket_preview/preview_testing.h"
#include "webui/server_testing.h"

namespace tarnwick::webui {
namespace {

using namespace std::chrono_literals;
using ticket_preview::PreviewBudget;

constexpr auto kDeadline = 10s;

std::int64_t AddPrint(poller::PrintLog& log, std::string bytes,
                      poller::PrintKind kind = poller::PrintKind::EscPos) {
  return log.Add(poller::NewPrint{.job_token = "job",
                                  .order_number = "1",
                                  .output = "Preview",
                                  .kind = kind,
                                  .payload = std::move(bytes),
                                  .paper_width_mm = 80});
}

// A renderer that holds every render until released, asking the budget (and through it the
// clients' hang-up hooks) while it waits. Counts renders, the most at once and those stopped; a
// stopped render is held too when `hold_stopped`.
class HeldRenderer {
 public:
  explicit HeldRenderer(bool hold_stopped = false) : hold_stopped_(hold_stopped) {}
  ReceiptRenderer Renderer() {
    return [this](std::string_view escpos, int, PreviewBudget& budget) -> Result<std::string> {
      std::unique_lock lock(mu_);
      ++started_;
      peak_ = std::max(peak_, ++running_);
      changed_.notify_all();
      while (!released_) {
        lock.unlock();
        const bool going = budget.Take(PreviewBudget::kCheckEvery);
        lock.lock();
        if (!going) break;
        changed_.wait_for(lock, 2ms);
      }
      if (budget.Failed()) {
        ++stopped_;
        changed_.notify_all();
        if (hold_stopped_) changed_.wait(lock, [&] { return released_; });
      }
      --running_;
      if (budget.Failed()) return std::unexpected(budget.Failure());
      return "png of " + std::string(escpos);
    };
  }
  void Release() {
    std::lock_guard lock(mu_);
    released_ = true;
    changed_.notify_all();
  }
  bool WaitStarted(int n) {
    std::unique_lock lock(mu_);
    return changed_.wait_for(lock, kDeadline, [&] { return started_ >= n; });
  }
  bool WaitStopped(int n) {
    std::unique_lock lock(mu_);
    return changed_.wait_for(lock, kDeadline, [&] { return stopped_ >= n; });
  }
  int Started() {
    std::lock_guard lock(mu_);
    return started_;
  }
  int Peak() {
    std::lock_guard lock(mu_);
    return peak_;
  }

 private:
  std::mutex mu_;
  std::condition_variable changed_;
  const bool hold_stopped_;
  int started_ = 0, running_ = 0, peak_ = 0, stopped_ = 0;
  bool released_ = false;
};

// A client's hang-up hook that counts how often it was asked (a request waiting is asked).
class Client {
 public:
  std::function<bool()> Hook() {
    return [this] {
      std::lock_guard lock(mu_);
      ++asked_;
      asked_cv_.notify_all();
      return gone_;
    };
  }
  // Hangs up and waits until that has been seen.
  bool HangUp() {
    std::unique_lock lock(mu_);
    gone_ = true;
    const int seen = asked_;
    return asked_cv_.wait_for(lock, kDeadline, [&] { return asked_ > seen; });
  }
  bool WaitAsked() {
    std::unique_lock lock(mu_);
    return asked_cv_.wait_for(lock, kDeadline, [&] { return asked_ > 0; });
  }

 private:
  std::mutex mu_;
  std::condition_variable asked_cv_;
  int asked_ = 0;
  bool gone_ = false;
};

using Outcome = Result<std::optional<PrintPreview>>;

// Requests on threads of their own; joined after the renderer lets every render go.
class Requests {
 public:
  Requests(PrintPreviews& previews, poller::PrintLog& log, HeldRenderer& renderer)
      : previews_(previews), log_(log), renderer_(renderer) {}
  ~Requests() { Join(); }
  // The outcome stays in place (a deque never moves its elements).
  Outcome& Start(std::int64_t id, std::function<bool()> hook = {}) {
    hooks_.push_back(std::move(hook));
    Outcome& out = outcomes_.emplace_back(std::nullopt);
    threads_.emplace_back(
        [this, id, &out, &hook = hooks_.back()] { out = previews_.Of(log_, id, hook); });
    return out;
  }
  void Join() {
    renderer_.Release();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
  }

 private:
  PrintPreviews& previews_;
  poller::PrintLog& log_;
  HeldRenderer& renderer_;
  std::deque<std::function<bool()>> hooks_;
  std::deque<Outcome> outcomes_;
  std::vector<std::thread> threads_;
};

std::string Body(const Outcome& o) {
  if (!o) return "error: " + o.error().message;
  if (!*o) return "not found";
  return std::string((*o)->content_type) + ": " + *(*o)->body;
}

TEST(PrintPreviewsTest, TwoFirstRequestsShareOneRender) {
  poller::PrintLog log;
  const std::int64_t id = AddPrint(log, "A");
  HeldRenderer renderer;
  PrintPreviews previews(renderer.Renderer(), ticket_preview::kNoPreviewLimits);
  Client first, second;
  {
    Requests requests(previews, log, renderer);
    Outcome& a = requests.Start(id, first.Hook());
    ASSERT_TRUE(renderer.WaitStarted(1));
    Outcome& b = requests.Start(id, second.Hook());
    ASSERT_TRUE(second.WaitAsked());  // waiting for the render under way
    ASSERT_TRUE(first.HangUp());      // the render goes on for the second
    requests.Join();
    EXPECT_EQ(Body(a), "image/png: png of A");
    EXPECT_EQ(Body(b), "image/png: png of A");
    ASSERT_TRUE(a && b);
    EXPECT_EQ((*a)->body, (*b)->body);
  }
  EXPECT_EQ(Body(previews.Of(log, id)), "image/png: png of A");  // kept with the print
  EXPECT_EQ(renderer.Started(), 1);
}

TEST(PrintPreviewsTest, AtMostTwoRendersAtOnce) {
  poller::PrintLog log;
  const std::int64_t ids[] = {AddPrint(log, "1"), AddPrint(log, "2"), AddPrint(log, "3"),
                              AddPrint(log, "4")};
  HeldRenderer renderer;
  PrintPreviews previews(renderer.Renderer(), ticket_preview::kNoPreviewLimits);
  Client third;
  Requests requests(previews, log, renderer);
  Outcome& one = requests.Start(ids[0]);
  Outcome& two = requests.Start(ids[1]);
  ASSERT_TRUE(renderer.WaitStarted(2));
  Outcome& three = requests.Start(ids[2], third.Hook());
  ASSERT_TRUE(third.WaitAsked());  // waiting for a place
  EXPECT_EQ(renderer.Started(), 2);
  // A request whose client has gone stops waiting for a place.
  EXPECT_EQ(Body(previews.Of(log, ids[3], [] { return true; })),
            "error: preview stopped: nobody is waiting for it any more");

  requests.Join();
  EXPECT_EQ(Body(one), "image/png: png of 1");
  EXPECT_EQ(Body(two), "image/png: png of 2");
  EXPECT_EQ(Body(three), "image/png: png of 3");
  EXPECT_EQ(renderer.Started(), 3);
  EXPECT_EQ(renderer.Peak(), 2);
}

TEST(PrintPreviewsTest, ARenderStopsWhenItsClientHangsUp) {
  poller::PrintLog log;
  const std::int64_t id = AddPrint(log, "A");
  HeldRenderer renderer(/*hold_stopped=*/true);
  PrintPreviews previews(renderer.Renderer(), ticket_preview::kNoPreviewLimits);
  Client client;
  Requests requests(previews, log, renderer);
  Outcome& gone = requests.Start(id, client.Hook());
  ASSERT_TRUE(renderer.WaitStarted(1));
  ASSERT_TRUE(client.HangUp());
  ASSERT_TRUE(renderer.WaitStopped(1));  // not released: only the hang-up stops it
  // A request arriving before the stopped render has ended draws anew rather than take its
  // answer.
  Outcome& again = requests.Start(id);
  ASSERT_TRUE(renderer.WaitStarted(2));
  requests.Join();
  EXPECT_EQ(Body(gone), "error: preview stopped: nobody is waiting for it any more");
  EXPECT_EQ(Body(again), "image/png: png of A");
}

TEST(PrintPreviewsTest, RefusalsAreRememberedAndPDFsNeverDrawn) {
  poller::PrintLog log;
  const std::int64_t receipt = AddPrint(log, "A");
  const std::int64_t pdf = AddPrint(log, "%PDF", poller::PrintKind::PDF);
  int renders = 0;
  PrintPreviews previews([&](std::string_view, int, PreviewBudget&) -> Result<std::string> {
    ++renders;
    return Fail(ErrorKind::TooLarge, "preview too large: test");
  });
  for (int i = 0; i < 2; ++i) {
    const Outcome o = previews.Of(log, receipt);
    ASSERT_FALSE(o);
    EXPECT_EQ(o.error().kind, ErrorKind::TooLarge);
    EXPECT_EQ(o.error().message, "preview too large: test");
  }
  EXPECT_EQ(Body(previews.Of(log, pdf)), "application/pdf: %PDF");
  EXPECT_EQ(Body(previews.Of(log, 99)), "not found");
  EXPECT_EQ(renders, 1);
}

using server_testing::ServerTest;

TEST_F(ServerTest, AReceiptTooLargeToPreviewGets422) {
  // 3 MB of barcodes 85 characters long at 6 dots a module: none fits on the paper.
  std::string receipt = ticket_preview::testing::Bytes({0x1D, 'w', 6, 0x1D, 'h', 255});
  const std::string barcode =
      ticket_preview::testing::Bytes({0x1D, 'k', 4}) + std::string(85, 'M') + std::string(1, '\0');
  while (receipt.size() < (3u << 20)) receipt += barcode;
  const std::int64_t id = AddPrint(poller_->Prints(), receipt);
  const std::string path = "/api/prints/" + std::to_string(id) + "/preview";
  for (int i = 0; i < 2; ++i) {
    const server_testing::Reply r = Send("GET", path);
    EXPECT_EQ(r.status, 422);
    EXPECT_EQ(r.Header("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(r.body,
              "{\"code\":\"preview_too_large\",\"error\":\"preview too large: the receipt has "
              "more to draw than 200 ordinary receipts together\",\"params\":{}}\n");
  }
}

}  // namespace
}  // namespace tarnwick::webui
