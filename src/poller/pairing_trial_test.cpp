// Pairing codes tried before they are kept: the loop polls the store with the code's URL and
// token, keeps them only when the store accepts, and processes that poll's jobs once; a refused,
// unreachable, abandoned or stopped trial leaves the stored pairing as it was.
#include "poller/pairing_trial.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>

#include "base/condition_variable.h"
#include "base/thread.h"
#include "config/config.h"
#include "poller/poller.h"
#include "poller/protocol.h"
#include "poller/testing.h"
#include "testing/gate.h"
#include "testing/temp_dir.h"
#include "testing/wait.h"

namespace tarnwick::poller {
namespace {

using tarnwick::testing::WaitUntil;
using testing::FakeClient;
using testing::FakeSpooler;
using testing::ForwardingSpooler;
using testing::PairedSettings;

// The handler tells the two stores apart by these URL prefixes, so neither may be a prefix of the
// other.
constexpr std::string_view kOld = "https://old.example";
constexpr std::string_view kNew = "https://new.example";
const PairingCandidate kCandidate{std::string(kNew), "tok-new"};

// Two jobs in one reply mean two prints and two acknowledgements per poll, which the counts in the
// tests build on.
constexpr std::string_view kTwoJobs =
    R"({"printer_name":"New shop","polling_interval_sec":60,"jobs":[)"
    R"({"job_token":"j1","order_number":"1","preview_lines":["one"]},)"
    R"({"job_token":"j2","order_number":"2","preview_lines":["two"]}]})";

// The first Authorization header decides, and its name is compared with exact case; a request
// without one carries no token.
bool Carries(const http::Request& r, std::string_view token) {
  for (const auto& [name, value] : r.headers)
    if (name == "Authorization") return value == "Bearer " + std::string(token);
  return false;
}

// Runs a real Poller on its own thread against a fake client and a fake printer, with a settings
// file in a temporary directory so that tests can check what was saved.
class PairingTrialTest : public ::testing::Test {
 protected:
  void SetUp() override { MakePoller(); }

  // A fresh client and poller over the same settings store.
  void MakePoller() {
    client_ = std::make_shared<FakeClient>();
    // The old store answers its polls without any jobs, so whatever gets printed or acknowledged
    // as a job came from the new store.
    client_->SetHandler([this](StopToken stop, const http::Request& r) -> Result<http::Response> {
      if (r.url.starts_with(kOld)) {
        if (!r.url.ends_with(kPollPath)) return http::Response{200, ""};
        return http::Response{200, R"({"printer_name":"Old shop","polling_interval_sec":60})"};
      }
      std::function<Result<http::Response>(StopToken, const http::Request&)> answer;
      {
        // The answer is copied under the lock and called outside it, because some tests block
        // inside their answer and would otherwise keep mu_ held.
        std::lock_guard lock(mu_);
        answer = new_store_;
      }
      return answer(stop, r);
    });
    // The outputs built here all forward to the one printer_, so its list of writes covers the
    // whole test however often the poller builds an output.
    poller_ = Poller::New(*store_, client_, [this](const config::Config&) {
      return Result<std::unique_ptr<spooler::Spooler>>(
          std::make_unique<ForwardingSpooler>(printer_));
    });
  }

  // How the store of the pairing code answers.
  void NewStoreAnswers(std::function<Result<http::Response>(StopToken, const http::Request&)> f) {
    std::lock_guard lock(mu_);
    new_store_ = std::move(f);
  }
  // Starts the loop with `initial` stored and waits for its first poll to end.
  void StartLoop(const config::Config& initial) {
    // Stored before the thread starts, so the first poll already sees these settings.
    ASSERT_TRUE(store_->Update(initial));
    loop_ = Thread([this](StopToken stop) { poller_->Run(stop); });
    ASSERT_TRUE(WaitUntil([&] {
      const std::string state = poller_->Snapshot().state;
      return state == (initial.IsConfigured() ? "connected" : "unconfigured");
    }));
  }
  std::vector<http::Request> To(std::string_view store, std::string_view path) const {
    std::vector<http::Request> out;
    for (const auto& r : client_->RequestsTo(path))
      if (r.url.starts_with(store)) out.push_back(r);
    return out;
  }
  // Loads the file anew instead of asking store_, so a pairing changed only in memory would show.
  // A file that does not load fails the test and yields default settings.
  config::Config OnDisk() const {
    auto loaded = config::Load(path_);
    EXPECT_TRUE(loaded) << loaded.error().message;
    return loaded ? (*loaded)->Get() : config::Config{};
  }

  const tarnwick::testing::TempDir dir_{"tarnwick-pairing"};
  const std::string path_ = (dir_ / "config.json").string();
  // path_ and paired_ must be declared before store_, whose initializer uses both.
  const config::Config paired_ = PairedSettings(std::string(kOld));
  std::unique_ptr<config::Store> store_ = std::make_unique<config::Store>(path_, paired_);
  FakeSpooler printer_{"TCP 192.168.1.50:9100"};
  std::shared_ptr<FakeClient> client_;
  std::mutex mu_;
  std::function<Result<http::Response>(StopToken, const http::Request&)> new_store_;
  std::unique_ptr<Poller> poller_;
  Thread loop_;  // last: stopped and joined before the rest goes
};

TEST_F(PairingTrialTest, AnAcceptedCodeReplacesThePairingAndItsJobsPrintOnce) {
  // A store that offers the same jobs on every poll, as one whose acknowledgements got lost.
  NewStoreAnswers([](StopToken, const http::Request& r) -> Result<http::Response> {
    if (!r.url.ends_with(kPollPath)) return http::Response{200, ""};
    if (!Carries(r, "tok-new")) return http::Response{401, "{}"};
    return http::Response{200, std::string(kTwoJobs)};
  });
  StartLoop(paired_);

  Coded why;
  const auto stored = poller_->TryPairing(kCandidate, {}, &why);
  ASSERT_TRUE(stored) << stored.error().message;
  // Try overwrites why on success as well, with the empty Coded that Settle takes by default.
  EXPECT_EQ(why, Coded{});
  config::Config want = paired_;
  want.store_url = kNew;
  want.auth_token = "tok-new";
  EXPECT_EQ(*stored, want);
  EXPECT_EQ(store_->Get(), want);
  EXPECT_EQ(OnDisk(), want);
  // This can be checked without waiting because PollWithCandidate records the heartbeat before it
  // settles the verdict.
  EXPECT_EQ(poller_->Snapshot().printer_name, "New shop") << "the status speaks of the new store";

  // The reply asks for 60 seconds between polls, so the second poll has to be provoked. Two polls
  // with two jobs each make the four acknowledgements awaited below, while the printer must still
  // have seen two writes.
  poller_->Wake();
  ASSERT_TRUE(
      WaitUntil([&] { return To(kNew, kPollPath).size() >= 2 && To(kNew, kAckPath).size() >= 4; }));
  // The loop ends before the counting, so no late pass can change the numbers.
  loop_ = Thread();
  EXPECT_EQ(printer_.Writes().size(), 2u);
  EXPECT_EQ(poller_->Snapshot().total_printed, 2);
  EXPECT_TRUE(To(kOld, kAckPath).empty());
  for (const auto& r : To(kNew, kPollPath)) EXPECT_TRUE(Carries(r, "tok-new"));
}

TEST_F(PairingTrialTest, ARefusedOrUnreachableCodeKeepsWhatIsStored) {
  // Without URL and token the agent counts as unconfigured, and a trial must work from there too.
  config::Config unpaired = paired_;
  unpaired.store_url.clear();
  unpaired.auth_token.clear();
  struct Case {
    const char* name;
    config::Config initial;
    Result<http::Response> answer;
    std::string error;
    // These are the params of the failed poll plus its code under "reason". Both 401 and 403
    // become token_refused; an unreachable store gave no answer, so there is no http_status.
    json::Value params;
  } cases[] = {
      {"refused over a working pairing",
       paired_,
       http::Response{401, R"({"code":"forbidden"})"},
       R"(pairing not saved: poll HTTP 401: {"code":"forbidden"})",
       {{"host", "new.example"}, {"http_status", "401"}, {"reason", "token_refused"}}},
      {"unreachable over a working pairing",
       paired_,
       Fail("connection refused"),
       "pairing not saved: poll request failed: connection refused",
       {{"host", "new.example"}, {"reason", "store_unreachable"}}},
      {"refused with nothing paired yet",
       unpaired,
       http::Response{403, ""},
       "pairing not saved: poll HTTP 403: ",
       {{"host", "new.example"}, {"http_status", "403"}, {"reason", "token_refused"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewStoreAnswers([&](StopToken, const http::Request&) { return c.answer; });
    StartLoop(c.initial);
    // Counted before the trial, so that growth afterwards proves a new poll of the old store.
    const std::size_t old_polls = To(kOld, kPollPath).size();

    Coded why;
    const auto stored = poller_->TryPairing(kCandidate, {}, &why);
    ASSERT_FALSE(stored);
    EXPECT_EQ(stored.error().message, c.error);
    EXPECT_EQ(why, (Coded{"pairing_failed", c.params}));
    EXPECT_EQ(store_->Get(), c.initial);
    EXPECT_EQ(OnDisk(), c.initial);
    const StatusSnapshot s = poller_->Snapshot();
    // PollWithCandidate reports a refusal through Settle and does not call RecordError, so the
    // error count and the last error of the stored pairing stay as they were.
    EXPECT_EQ(s.consecutive_errors, 0) << "the stored pairing has not failed";
    EXPECT_EQ(s.last_error, "");
    // An unpaired agent has no store to go back to, so there is no poll to wait for.
    if (c.initial.IsConfigured()) {
      // The stored pairing goes on at once, with its own token.
      ASSERT_TRUE(WaitUntil([&] { return To(kOld, kPollPath).size() > old_polls; }));
      EXPECT_TRUE(Carries(To(kOld, kPollPath).back(), c.initial.auth_token));
    }
    loop_ = Thread();
    // The failed trial returns a zero delay and the loop goes round at once, but Take has nothing
    // more to give, so the code is tried once.
    EXPECT_EQ(To(kNew, kPollPath).size(), 1u);
    // A new client starts with an empty request list; with the old one the count of 1 above would
    // fail in the second case.
    MakePoller();
  }
}

// A stop while the store is being asked ends the wait; once the loop has ended, a code is not
// even tried.
TEST_F(PairingTrialTest, StoppingTheAgentEndsTheWaitAndKeepsThePairing) {
  std::atomic<bool> asked = false;
  NewStoreAnswers([&](StopToken stop, const http::Request&) -> Result<http::Response> {
    asked = true;
    std::mutex mu;
    ConditionVariable cv;
    std::unique_lock lock(mu);
    // The condition is never true, so the wait ends by the stop alone, like a request cut off in
    // the middle.
    cv.wait(lock, stop, [] { return false; });
    return Fail("request cancelled");
  });
  StartLoop(paired_);
  // TryPairing blocks this thread, so the stop has to come from another. It waits until the store
  // has been asked, when the candidate is already taken and the loop has to drop it.
  Thread stopper([&] {
    EXPECT_TRUE(WaitUntil([&] { return asked.load(); }));
    loop_.request_stop();
  });

  Coded why;
  auto stored = poller_->TryPairing(kCandidate, {}, &why);
  ASSERT_FALSE(stored);
  EXPECT_EQ(stored.error().message, "pairing code not tried: the agent is stopping");
  EXPECT_EQ(why.code, "pairing_not_tried");
  stopper.join();
  // Once Run has returned, the trial is closed, which is what the second attempt below relies on
  // to be refused without a wait.
  loop_.join();
  EXPECT_EQ(store_->Get(), paired_);

  why = {};
  stored = poller_->TryPairing(kCandidate, {}, &why);
  ASSERT_FALSE(stored);
  EXPECT_EQ(stored.error().message, "pairing code not tried: the agent is not polling");
  EXPECT_EQ(why.code, "pairing_not_tried");
  // The one poll is from the first attempt; the second code did not reach the store.
  EXPECT_EQ(To(kNew, kPollPath).size(), 1u);
}

// The page went away while the store was being asked: its later yes saves nothing and prints
// nothing, and the stored pairing goes on.
TEST_F(PairingTrialTest, ACodeGivenUpWhileTriedIsNotSaved) {
  tarnwick::testing::Gate answer;
  NewStoreAnswers([&](StopToken, const http::Request& r) -> Result<http::Response> {
    if (!r.url.ends_with(kPollPath)) return http::Response{200, ""};
    // Holds the poll open until the test has seen the caller give up.
    answer.Wait();
    return http::Response{200, std::string(kTwoJobs)};
  });
  StartLoop(paired_);
  const std::size_t old_polls = To(kOld, kPollPath).size();
  StopSource page_gone;
  // Leaves only once the poll is at the gate. Leaving earlier could withdraw a candidate not yet
  // taken, and the abandoned case would go untested.
  Thread leaver([&] {
    EXPECT_TRUE(answer.WaitForSomeone());
    page_gone.request_stop();
  });

  Coded why;
  const auto stored = poller_->TryPairing(kCandidate, page_gone.get_token(), &why);
  // TryPairing has returned although the gate is still closed, so giving up does not depend on the
  // store's answer.
  ASSERT_FALSE(stored);
  EXPECT_EQ(why.code, "pairing_not_tried");
  leaver.join();
  // The store's yes arrives now, after the phase became Abandoned, so StillWanted answers false
  // and the pass ends before anything is saved.
  answer.Open();
  // The loop runs one pass at a time, so a further poll of the old store shows that the trial is
  // over and the checks below are not too early.
  ASSERT_TRUE(WaitUntil([&] { return To(kOld, kPollPath).size() > old_polls; }));
  loop_ = Thread();
  EXPECT_EQ(store_->Get(), paired_);
  EXPECT_TRUE(printer_.Writes().empty());
  // Without an acknowledgement the two jobs stay with the new store.
  EXPECT_TRUE(To(kNew, kAckPath).empty());
}

}  // namespace
}  // namespace tarnwick::poller
