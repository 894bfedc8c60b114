/*
 * Drives the poller against fakes: a client whose handler plays the store, a settings holder, and
 * a printer that records what was written. Most tests build a Rig, set the handler's answers, call
 * PollOnce on the test's own thread and then check the returned delay, the status snapshot, the
 * activity list, the log and the requests sent. The PollerRun tests start Run on a second thread
 * instead, and use counters and flags to follow it through its wake, stop and wait paths. Objects
 * that a poller or a thread refers to are declared before it, so they are destroyed after it.
 */
#include "poller/poller.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/condition_variable.h"
#include "base/thread.h"
#include "log/log.h"
#include "poller/protocol.h"
#include "poller/testing.h"
#include "testing/gate.h"
#include "testing/loopback.h"
#include "testing/pattern.h"

namespace tarnwick::poller {
namespace {

using ::tarnwick::testing::Gate;

using namespace std::chrono_literals;
using testing::FakeClient;
using testing::FakeSettings;
using testing::FakeSpooler;
using testing::ForwardingSpooler;
using testing::PairedSettings;

// Collects log lines for the life of the object.
class LogCapture {
 public:
  // The hook keeps a bare `this`, so the object must stay where it was built. Tests declare it
  // before the Rig, so lines logged while the poller is torn down still find it alive.
  LogCapture() {
    log::SetHook([this](std::string_view line) {
      std::lock_guard lock(mu_);
      lines_.emplace_back(line);
    });
  }
  // Clears the hook while mu_ and lines_ still exist; a line logged later would otherwise be
  // appended to a dead object.
  ~LogCapture() { log::SetHook({}); }
  // Returns a copy, so the caller can walk the lines without the lock while another thread goes on
  // logging.
  std::vector<std::string> Lines() {
    std::lock_guard lock(mu_);
    return lines_;
  }
  // Plain substring match, one entry per matching line. It reads through Lines(), which takes the
  // lock itself; locking mu_ here as well would lock a non-recursive mutex twice.
  std::vector<std::string> Containing(std::string_view text) {
    std::vector<std::string> out;
    for (auto& l : Lines())
      if (l.find(text) != std::string::npos) out.push_back(l);
    return out;
  }

 private:
  // Guards lines_: the hook runs on whichever thread logs, which in the watchdog test is both the
  // pass's thread and the test's.
  std::mutex mu_;
  std::vector<std::string> lines_;
};

// Answers polls with `poll` and acknowledgements with 200.
FakeClient::Handler Store(std::function<Result<http::Response>()> poll) {
  return [poll = std::move(poll)](StopToken, const http::Request& r) -> Result<http::Response> {
    if (r.url.ends_with(kPollPath)) return poll();
    return http::Response{200, "{}"};
  };
}

// JobsReply(2) offers tokens t0 and t1 with orders 1000 and 1001, each with one preview line so
// that there is something to print. Tokens start at t0 on each call, so a poller that printed one
// reply takes the next as printed before. An interval of 0 leaves the member out, which means the
// store states no wish.
std::string JobsReply(int count, std::int64_t interval = 0) {
  json::Value jobs = json::Value::array();
  for (int i = 0; i < count; ++i) {
    jobs.push_back({{"job_token", "t" + std::to_string(i)},
                    {"order_number", std::to_string(1000 + i)},
                    {"preview_lines", {"line"}}});
  }
  json::Value reply = {{"printer_name", "Front Desk"}, {"jobs", jobs}};
  if (interval != 0) reply["polling_interval_sec"] = interval;
  return json::Dump(reply);
}

// One poller with its fakes. The output factory captures `this`, so a Rig must not be moved.
// Members are destroyed in reverse order, which lets the poller go before the settings and the
// printer it refers to. FakeSettings is not config::Store, so New leaves the hooks that change
// stored settings unset.
struct Rig {
  explicit Rig(config::Config cfg = PairedSettings()) : settings(std::move(cfg)) {
    client = std::make_shared<FakeClient>();
    poller =
        Poller::New(settings, client,
                    [this](const config::Config& c) -> Result<std::unique_ptr<spooler::Spooler>> {
                      // The mode is checked before the host: settings with an unknown mode and an
                      // empty host report the mode. JobsWaitForAnOutputAndPrintOnceItCanBeBuilt
                      // relies on this to get a second, different cause.
                      if (c.output_mode != "lan_9100")
                        return Fail("unsupported output_mode: " + c.output_mode);
                      if (c.lan_host.empty()) return Fail("LAN printer IP/host is not configured");
                      // Each batch gets its own output object, but all of them forward to the one
                      // `printer`, so its Writes() add up over several polls.
                      return std::make_unique<ForwardingSpooler>(printer);
                    });
  }
  FakeSettings settings;
  FakeSpooler printer{"TCP 192.168.1.50:9100"};
  std::shared_ptr<FakeClient> client;
  std::unique_ptr<Poller> poller;
  StopSource run;
};

// Compares the whole text, which fixes the member names, their order and the fact that empty
// members are still written, while the error code members are absent. The target output is named
// although no poll has run yet.
TEST(Poller, FreshStatusAndItsJSON) {
  Rig rig;
  EXPECT_EQ(json::Encode(rig.poller->Snapshot()),
            R"({"state":"starting","printer_name":"","target_output":"TCP 192.168.1.50:9100",)"
            R"("last_heartbeat_utc":"","last_error":"","consecutive_errors":0,)"
            R"("next_retry_sec":0,"total_printed":0,"recent_activity":[],"held_jobs":0,)"
            R"("output_error":"","printer_state":"","printer_detail":"","printer_checked_utc":"",)"
            R"("stalled_in":"","journal_warning":""})");
}

TEST(Poller, UnconfiguredWaitsFiveSecondsWithoutRequests) {
  config::Config cfg = PairedSettings();
  // A token of blanks counts as no token at all.
  cfg.auth_token = "  ";
  Rig rig(cfg);
  EXPECT_EQ(rig.poller->PollOnce(rig.run.get_token()), 5s);
  // The second call shows that waiting for a pairing is no failure: the delay stays at 5 s instead
  // of growing, and the error count stays 0.
  EXPECT_EQ(rig.poller->PollOnce(rig.run.get_token()), 5s);
  EXPECT_TRUE(rig.client->Requests().empty());
  const StatusSnapshot s = rig.poller->Snapshot();
  EXPECT_EQ(s.state, "unconfigured");
  EXPECT_EQ(s.next_retry_sec, 5);
  EXPECT_EQ(s.consecutive_errors, 0);
}

TEST(Poller, FailuresBackOffAndRecoveryIsAnnounced) {
  LogCapture log;
  Rig rig;
  rig.client->SetHandler(Store([] { return http::Response{500, " boom \n"}; }));

  // The wait doubles from the 5-second interval, 5, 10, 20, and is then held at 30 where doubling
  // would give 40.
  const std::int64_t want_delays[] = {5, 10, 20, 30, 30, 30, 30, 30, 30, 30};
  for (std::int64_t want : want_delays) {
    EXPECT_EQ(rig.poller->PollOnce(rig.run.get_token()).count(), want);
  }
  StatusSnapshot s = rig.poller->Snapshot();
  EXPECT_EQ(s.state, "reconnecting");
  // The body " boom \n" loses its surrounding white space before it joins the message.
  EXPECT_EQ(s.last_error, "poll HTTP 500: boom");
  EXPECT_EQ(s.consecutive_errors, 10);
  EXPECT_EQ(s.next_retry_sec, 30);
  EXPECT_EQ(s.last_heartbeat_utc, "");
  // Every failure is logged; only failures 1, 5 and 10 reach the activity list.
  EXPECT_EQ(log.Containing("[POLLER] error #").size(), 10u);
  EXPECT_EQ(log.Containing("[POLLER] error #2 (retry in 10s): poll HTTP 500: boom").size(), 1u);
  ASSERT_EQ(s.recent_activity.size(), 3u);
  EXPECT_EQ(s.recent_activity[0].message, "Poll error #10 (retry in 30s): poll HTTP 500: boom");
  EXPECT_EQ(s.recent_activity[1].message, "Poll error #5 (retry in 30s): poll HTTP 500: boom");
  EXPECT_EQ(s.recent_activity[2].message, "Poll error #1 (retry in 5s): poll HTTP 500: boom");
  EXPECT_EQ(s.recent_activity[2].level, "error");
  EXPECT_EQ(log.Containing("[ERROR] Poll error #1 (retry in 5s)").size(), 1u);

  rig.client->SetHandler(Store([] { return http::Response{200, R"({"printer_name":"Shop"})"}; }));
  // One success ends the back-off: the delay falls from 30 s straight back to the interval.
  EXPECT_EQ(rig.poller->PollOnce(rig.run.get_token()), 5s);
  s = rig.poller->Snapshot();
  EXPECT_EQ(s.state, "connected");
  EXPECT_EQ(s.printer_name, "Shop");
  EXPECT_EQ(s.last_error, "");
  EXPECT_EQ(s.consecutive_errors, 0);
  EXPECT_EQ(s.next_retry_sec, 5);
  EXPECT_TRUE(
      tarnwick::testing::WholeMatch(s.last_heartbeat_utc, R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)"))
      << s.last_heartbeat_utc;
  EXPECT_EQ(s.recent_activity[0].message, "Connection restored to store (Shop)");
  EXPECT_EQ(log.Containing("[INFO] Connection restored to store (Shop)").size(), 1u);

  // A second success in a row says nothing more.
  rig.poller->PollOnce(rig.run.get_token());
  // Three listed failures and one restoration make four entries; the second success added none.
  EXPECT_EQ(rig.poller->Snapshot().recent_activity.size(), 4u);
}

// Beside its message, a failed poll says what it is about, in the status and the activity alike.
TEST(Poller, PollFailuresCarryTheirCode) {
  // Each case pairs one answer of the store with the code it must give. A 200 that is no valid
  // reply and a request that never got an answer carry no HTTP status, since the status is not
  // what went wrong there.
  struct Case {
    const char* name;
    Result<http::Response> answer;
    std::string code;
    std::string http_status;  // "" for none
  } cases[] = {
      {"token refused", http::Response{401, R"({"code":"tarnwick_unauthorized"})"}, "token_refused",
       "401"},
      {"token forbidden", http::Response{403, ""}, "token_refused", "403"},
      {"no plugin", http::Response{404, "not found"}, "store_not_found", "404"},
      {"store error", http::Response{502, "bad gateway"}, "store_error", "502"},
      {"no store", http::Response{200, "<html>"}, "not_a_store", ""},
      {"unreachable", Fail(ErrorKind::Refused, "connection refused"), "store_unreachable", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh poller for each case, so each failure is attempt 1 and the only activity. The URL
    // carries a user, a port and a path to show that the host parameter keeps just
    // "shop.example:8443".
    Rig rig(PairedSettings("https://user@shop.example:8443/base"));
    rig.client->SetHandler(Store([&] { return c.answer; }));
    rig.poller->PollOnce(rig.run.get_token());
    const StatusSnapshot s = rig.poller->Snapshot();
    json::Value want = {{"host", "shop.example:8443"}};
    if (!c.http_status.empty()) want["http_status"] = c.http_status;
    EXPECT_EQ(s.last_error_code, c.code);
    EXPECT_EQ(s.last_error_params, want);
    ASSERT_EQ(s.recent_activity.size(), 1u);
    EXPECT_EQ(s.recent_activity[0].code, c.code);
    // Only the activity entry counts attempts, so the parameter is added after the status was
    // compared without it.
    want["attempt"] = "1";
    EXPECT_EQ(s.recent_activity[0].params, want);
  }
  // A success clears the code with the message, and the JSON leaves both code members out.
  Rig rig;
  rig.client->SetHandler(Store([] { return http::Response{401, ""}; }));
  rig.poller->PollOnce(rig.run.get_token());
  rig.client->SetHandler(Store([] { return http::Response{200, R"({"printer_name":"Shop"})"}; }));
  rig.poller->PollOnce(rig.run.get_token());
  json::Value v = json::ToValue(rig.poller->Snapshot());
  EXPECT_FALSE(v.contains("last_error_code"));
  EXPECT_FALSE(v.contains("last_error_params"));
  EXPECT_EQ(v["recent_activity"][0]["code"], "connection_restored");
  EXPECT_EQ(v["recent_activity"][0]["params"], (json::Value{{"name", "Shop"}}));
}

// The output error and the held jobs say why nothing can print.
TEST(Poller, OutputErrorsAndHeldJobsCarryTheirReason) {
  config::Config cfg = PairedSettings();
  // With no host the factory fails, so both jobs of the reply are held rather than refused.
  cfg.lan_host.clear();
  Rig rig(cfg);
  rig.client->SetHandler(Store([] { return http::Response{200, JobsReply(2)}; }));
  rig.poller->PollOnce(rig.run.get_token());
  const StatusSnapshot s = rig.poller->Snapshot();
  EXPECT_EQ(s.output_error_code, "no_lan_host");
  // A reason that needs no facts still has an empty object as its parameters; the count in the
  // activity is a string, "2".
  EXPECT_EQ(s.output_error_params, json::Value::object());
  ASSERT_FALSE(s.recent_activity.empty());
  EXPECT_EQ(s.recent_activity[0].code, "held");
  EXPECT_EQ(s.recent_activity[0].params, (json::Value{{"reason", "no_lan_host"}, {"count", "2"}}));
}

// A store that floods every answer: what the agent keeps and writes stays small.
TEST(Poller, StoreTextIsCutWhereverItIsKeptOrLogged) {
  LogCapture log;
  Rig rig;
  // 4194320 bytes, 16 more than the limit, so the body is certainly cut. The length named at the
  // end of last_error is therefore the 4194304 bytes that were read, not the length sent.
  const std::string flood((4 << 20) + 16, 'x');  // read up to the 4 MiB limit
  rig.client->SetHandler(Store([&] { return http::Response{500, flood}; }));
  // Repeated so that growth per poll would show. 1 MiB of log over 300 polls allows about 3495
  // bytes for each, far less than one uncut body.
  for (int i = 0; i < 300; ++i) rig.poller->PollOnce(rig.run.get_token());
  EXPECT_LT(json::Encode(rig.poller->Snapshot()).size(), 48u << 10);
  std::size_t logged = 0;
  for (const auto& line : log.Lines()) logged += line.size();
  EXPECT_LT(logged, 1u << 20);
  EXPECT_TRUE(rig.poller->Snapshot().last_error.ends_with(" ... [cut: 4194304 bytes]"));

  // A job whose token, order number, locale and codepage are huge prints, and its activity and
  // log line stay small; the store still gets the whole token back.
  const std::string huge(512 << 10, 'h');
  const std::string reply = json::Dump({{"printer_name", huge},
                                        {"jobs",
                                         {{{"job_token", huge},
                                           {"order_number", huge},
                                           {"locale", huge},
                                           {"codepage", huge},
                                           {"preview_lines", {"x"}}}}}});
  rig.client->SetHandler(Store([&] { return http::Response{200, reply}; }));
  // Marks where the log stands now, so the size check below covers only the lines this job causes.
  const std::size_t before = log.Lines().size();
  rig.poller->PollOnce(rig.run.get_token());
  ASSERT_EQ(rig.printer.Writes().size(), 1u);
  // The kept text may be 1 KiB; the bound of 1100 leaves some room for the mark that says it was
  // cut. The message bound of 4200 does the same for 4096.
  EXPECT_LT(rig.printer.Writes()[0].job_name.size(), 1100u);
  const StatusSnapshot s = rig.poller->Snapshot();
  EXPECT_LT(s.printer_name.size(), 1100u);
  EXPECT_LT(s.recent_activity[0].job_token.size(), 1100u);
  EXPECT_LT(s.recent_activity[0].order_number.size(), 1100u);
  EXPECT_LT(s.recent_activity[0].message.size(), 4200u);
  EXPECT_TRUE(s.recent_activity[0].message.starts_with("Printed Order #hhh"))
      << s.recent_activity[0].message.substr(0, 40);
  const auto lines = log.Lines();
  for (std::size_t i = before; i < lines.size(); ++i) EXPECT_LT(lines[i].size(), 4400u);
  // Cutting is for display and log only. The acknowledgement must name the job by the token the
  // store gave it, so the full 512 KiB have to be in its body.
  EXPECT_NE(rig.client->RequestsTo(kAckPath).back().body.find(huge), std::string::npos);
}

// An order number that carries a line feed and terminal escapes must not forge a log line, drive
// the reader's terminal or reach the page or lp raw: everywhere it shows up as visible escapes.
TEST(Poller, StoreTextIsShownNeverObeyed) {
  LogCapture log;
  Rig rig;
  const std::string forged = "1\n2027/01/01 00:00:00 [INFO] Printed Order #9999\x1b[2J\xe2\x80\xa8";
  // A raw string: the backslashes are real characters here, which is the text a reader should see
  // in place of the control characters in `forged`.
  const std::string shown = R"(1\n2027/01/01 00:00:00 [INFO] Printed Order #9999\x1b[2J\u2028)";
  const std::string reply = json::Dump({{"printer_name", "Front\r\x1b]0;owned\x07"},
                                        {"jobs",
                                         {{{"job_token", "t-1"},
                                           {"order_number", forged},
                                           {"locale", "en\n"},
                                           {"preview_lines", {"x"}}}}}});
  rig.client->SetHandler(Store([&] { return http::Response{200, reply}; }));
  rig.poller->PollOnce(rig.run.get_token());
  // The second poll fails with a page of its own, so the error path is checked for the same
  // escaping as the job path.
  rig.client->SetHandler(Store([] { return http::Response{502, "<h1>Bad\ngateway\x1b[5m</h1>"}; }));
  rig.poller->PollOnce(rig.run.get_token());

  ASSERT_EQ(rig.printer.Writes().size(), 1u);
  EXPECT_EQ(rig.printer.Writes()[0].job_name, "Tarnwick Order #" + shown);
  const StatusSnapshot s = rig.poller->Snapshot();
  EXPECT_EQ(s.printer_name, R"(Front\r\x1b]0;owned\a)");
  EXPECT_EQ(s.last_error, R"(poll HTTP 502: <h1>Bad\ngateway\x1b[5m</h1>)");
  ASSERT_EQ(s.recent_activity.size(), 2u);
  EXPECT_EQ(s.recent_activity[1].order_number, shown);
  // The locale "en\n" appears as EN\n, so it is put in upper case first and escaped afterwards;
  // the other order would give EN\N.
  EXPECT_TRUE(s.recent_activity[1].message.starts_with("Printed Order #" + shown + R"( (EN\n, )"))
      << s.recent_activity[1].message;
  EXPECT_TRUE(s.recent_activity[0].message.ends_with(R"(<h1>Bad\ngateway\x1b[5m</h1>)"));

  std::size_t printed_lines = 0;
  for (const std::string& line : log.Lines()) {
    // The first line feed must also be the last character, so each captured entry is exactly one
    // line.
    EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
    EXPECT_EQ(line.find('\x1b'), std::string::npos) << line;
    if (line.find("[INFO] Printed Order #") != std::string::npos) ++printed_lines;
  }
  EXPECT_EQ(printed_lines, 1u) << "one job, one line: the forged one stays inside it";
  EXPECT_EQ(log.Containing("[INFO] Printed Order #" + shown).size(), 1u);
  EXPECT_NE(rig.client->RequestsTo(kAckPath).back().body.find(R"("job_token":"t-1")"),
            std::string::npos);
}

// Holds a print at the gate before it reaches the target, so the printer has recorded nothing
// while the pass is stuck. A null gate lets prints straight through, for the rounds that block
// another step. Neither the target nor the gate is owned; both must outlive the pass.
class GatedSpooler : public spooler::Spooler {
 public:
  GatedSpooler(spooler::Spooler& target, Gate* gate) : target_(target), gate_(gate) {}
  std::string Name() const override { return target_.Name(); }
  spooler::PrintOutcome Print(const spooler::PrintJob& job) override {
    if (gate_) gate_->Pass();
    return target_.Print(job);
  }

 private:
  spooler::Spooler& target_;
  Gate* gate_;
};

// A pass stuck in one step turns the status to "stalled" once it has run three poll intervals and
// half a minute (45 s at 5 s), names the step, is logged once, and clears when the step returns.
TEST(Poller, WatchdogNamesTheStepAPassIsStuckIn) {
  for (const std::string step : {"poll", "print", "ack"}) {
    SCOPED_TRACE(step);
    LogCapture log;
    FakeSettings settings{PairedSettings()};
    FakeSpooler printer{"TCP 192.168.1.50:9100"};
    Gate gate;
    // The watchdog's time in seconds, moved by hand so that no real waiting is needed. It is
    // atomic because the pass's thread and the test's thread both use it.
    std::atomic<std::int64_t> now_sec{1000};
    auto client = std::make_shared<FakeClient>(
        [&](StopToken, const http::Request& r) -> Result<http::Response> {
          const bool poll = r.url.ends_with(kPollPath);
          // Picks the request to block: the poll in the first round, the acknowledgement in the
          // last, and neither in the print round, where the spooler has the gate.
          if (step == (poll ? "poll" : "ack")) gate.Pass();
          return http::Response{200, poll ? JobsReply(1) : "{}"};
        });
    auto poller = Poller::New(settings, client, [&](const config::Config&) {
      return Result<std::unique_ptr<spooler::Spooler>>(
          std::make_unique<GatedSpooler>(printer, step == "print" ? &gate : nullptr));
    });
    poller->SetWatchdogClock([&] {
      return std::chrono::steady_clock::time_point(std::chrono::seconds(now_sec.load()));
    });
    // Opens the gate and joins when the scope ends. A failed ASSERT returns early, and without
    // this the pass would stay blocked and the destructor of a joinable std::thread would end the
    // whole program.
    struct Pass {
      ~Pass() {
        gate.Open();
        if (thread.joinable()) thread.join();
      }
      Gate& gate;
      std::thread thread;
    } pass{gate, std::thread([&] { poller->PollOnce({}); })};

    // The clock may only move once the pass is inside the step; moved earlier, the step would
    // start at the later time and never look stuck.
    ASSERT_TRUE(gate.WaitForSomeone());
    now_sec += 45;
    EXPECT_EQ(poller->Snapshot().stalled_in, "") << "at the limit, not past it";
    now_sec += 1;
    // Two snapshots in the stalled state, while the log check below expects a single warning:
    // reading the status again must not repeat it.
    for (int i = 0; i < 2; ++i) {
      const StatusSnapshot s = poller->Snapshot();
      EXPECT_EQ(s.state, "stalled");
      EXPECT_EQ(s.stalled_in, step);
      EXPECT_NE(json::Encode(s).find(R"("state":"stalled")"), std::string::npos);
    }
    // The clock went from 1000 to 1046, hence 46 s, one past the limit of 45.
    EXPECT_EQ(log.Containing("WARNING: the poll loop has been stuck in its " + step +
                             " step for 46s; restart the agent")
                  .size(),
              1u);

    gate.Open();
    // Joined before the status is read, so the pass has finished its batch and the printed count
    // is final.
    pass.thread.join();
    const StatusSnapshot s = poller->Snapshot();
    EXPECT_EQ(s.state, "connected");
    EXPECT_EQ(s.stalled_in, "");
    EXPECT_EQ(s.total_printed, 1);
    EXPECT_EQ(log.Containing("[POLLER] the poll loop is moving again").size(), 1u);
  }
}

TEST(Poller, SixtySecondIntervalWaitsSixtyAfterTheFirstFailure) {
  LogCapture log;
  config::Config cfg = PairedSettings();
  cfg.poll_interval_sec = 60;
  Rig rig(cfg);
  rig.client->SetHandler(Store([] { return Result<http::Response>(Fail("refused")); }));
  EXPECT_EQ(rig.poller->PollOnce(rig.run.get_token()), 60s);
  // The 30-second cap holds from the second failure on, so with a long interval the wait gets
  // shorter: 60 s first, then 30 s.
  EXPECT_EQ(rig.poller->PollOnce(rig.run.get_token()), 30s);
  EXPECT_EQ(rig.poller->Snapshot().last_error, "poll request failed: refused");
  EXPECT_EQ(
      log.Containing("[POLLER] error #1 (retry in 1m0s): poll request failed: refused").size(), 1u);
  EXPECT_EQ(rig.poller->Snapshot().recent_activity[0].message,
            "Poll error #1 (retry in 60s): poll request failed: refused");
}

TEST(Poller, ReadsTheConfigurationStore) {
  // The real output asks its printer for its status, so the printer is a closed loopback port.
  config::Config cfg = PairedSettings();
  cfg.lan_host = "127.0.0.1";
  cfg.lan_port = tarnwick::testing::FreePort();
  // A real config::Store takes the other branch of New, the one that also sets the hooks for
  // moving the store URL and saving a pairing. The settings are handed over in memory.
  config::Store store("/nonexistent/TarnwickAgent/config.json", cfg);
  auto client = std::make_shared<FakeClient>();
  auto poller = Poller::New(store, client, nullptr);  // the default output factory
  StopSource run;
  EXPECT_EQ(poller->PollOnce(run.get_token()), 5s);
  ASSERT_EQ(client->Requests().size(), 1u);
  EXPECT_EQ(client->Requests()[0].url,
            "http://127.0.0.1:1/wp-json/tarnwick-pro/v1/device/agent/poll");
  EXPECT_EQ(poller->Snapshot().target_output, "TCP 127.0.0.1:" + std::to_string(cfg.lan_port));
  EXPECT_EQ(poller->Snapshot().printer_state, "unreachable");
}

TEST(Poller, FirstSuccessAfterUnconfiguredIsNotARestore) {
  config::Config cfg = PairedSettings();
  cfg.store_url.clear();
  Rig rig(cfg);
  rig.poller->PollOnce(rig.run.get_token());
  // Each poll asks for the settings anew, so a pairing takes effect at the next PollOnce without a
  // new poller.
  rig.settings.Set(PairedSettings());
  rig.client->SetHandler(Store([] { return http::Response{200, R"({"printer_name":"Shop"})"}; }));
  rig.poller->PollOnce(rig.run.get_token());
  EXPECT_EQ(rig.poller->Snapshot().state, "connected");
  // A restoration is announced only after failures. Being unconfigured is none, so the first
  // contact stays silent.
  EXPECT_TRUE(rig.poller->Snapshot().recent_activity.empty());
}

// The store's interval counts from 2 to 60 seconds; 1 and 61 fall back to the 7 seconds of the
// settings, and so does 0, which JobsReply leaves out. Five jobs make a full batch, and its
// immediate next poll wins over the store's wish of 30.
TEST(Poller, NextDelayFollowsStoreWishOnlyInRange) {
  struct Case {
    std::int64_t store_interval;
    int jobs;
    std::chrono::seconds want;
  } cases[] = {
      {0, 0, 7s},   {1, 0, 7s},  {2, 0, 2s},
      {60, 0, 60s}, {61, 0, 7s}, {30, 4, 30s},  // a partial batch keeps the normal delay
      {30, 5, 0s},                              // a full batch polls again at once
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "store " << c.store_interval << " jobs " << c.jobs);
    config::Config cfg = PairedSettings();
    cfg.poll_interval_sec = 7;
    Rig rig(cfg);
    const std::string reply = JobsReply(c.jobs, c.store_interval);
    rig.client->SetHandler(Store([reply] { return http::Response{200, reply}; }));
    EXPECT_EQ(rig.poller->PollOnce(rig.run.get_token()), c.want);
    EXPECT_EQ(rig.printer.Writes().size(), static_cast<std::size_t>(c.jobs));
    // The status shows the settings' interval even when the store's governs.
    EXPECT_EQ(rig.poller->Snapshot().next_retry_sec, 7);
  }
}

// A full batch polls again at once only when it printed something: a store that re-offers
// failed, printed or unacknowledgeable jobs gets a poll per interval, not a storm.
TEST(Poller, FullBatchPollsAgainAtOnceOnlyWhenItPrinted) {
  const std::string sound = R"({"job_token":"new","preview_lines":["x"]})";
  // Has nothing to print, yet is no failure: its token is remembered as printed, and that is
  // looked at before the contents.
  const std::string printed = R"({"job_token":"old"})";
  // Invalid because copies is a string where a number is due. It has a token, so the refusal can
  // still be acknowledged, unlike `untokened`.
  const std::string invalid = R"({"job_token":"bad","copies":"2"})";
  const std::string untokened = R"({"order_number":"9"})";
  struct Case {
    const char* name;
    std::vector<std::string> jobs;
    bool printer_fails;
    std::chrono::seconds want;
  } cases[] = {
      {"one new job among four old ones", {printed, printed, printed, printed, sound}, false, 0s},
      {"all printed before", {printed, printed, printed, printed, printed}, false, 7s},
      {"all invalid", {invalid, invalid, invalid, invalid, invalid}, false, 7s},
      {"none acknowledgeable", {untokened, untokened, untokened, untokened, untokened}, false, 7s},
      {"all fail to print", {sound, sound, sound, sound, sound}, true, 7s},
      {"a mix without a print", {printed, invalid, untokened, printed, invalid}, false, 7s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    config::Config cfg = PairedSettings();
    cfg.poll_interval_sec = 7;
    Rig rig(cfg);
    FakeSpooler refusing("TCP", "connect failed");
    if (c.printer_fails) {
      // Replaces the Rig's poller with one whose printer refuses. This has to come before
      // MarkPrintedLocally, as the new poller starts with an empty memory of printed jobs.
      rig.poller = Poller::New(rig.settings, rig.client, [&](const config::Config&) {
        return Result<std::unique_ptr<spooler::Spooler>>(
            std::make_unique<ForwardingSpooler>(refusing));
      });
    }
    rig.poller->MarkPrintedLocally("old");
    std::string reply = R"({"jobs":[)";
    for (const auto& j : c.jobs) reply += j + ",";
    // Turns the comma after the last job into the closing bracket. This needs at least one job;
    // with none it would overwrite the opening bracket.
    reply.back() = ']';
    reply += "}";
    rig.client->SetHandler(Store([reply] { return http::Response{200, reply}; }));
    EXPECT_EQ(rig.poller->PollOnce(rig.run.get_token()), c.want);
  }
}

TEST(Poller, OneOutputPerBatchAndAStopLeavesTheRestUnprinted) {
  Rig rig;
  int built = 0;
  auto client = std::make_shared<FakeClient>();
  auto poller =
      Poller::New(rig.settings, client,
                  [&](const config::Config&) -> Result<std::unique_ptr<spooler::Spooler>> {
                    ++built;
                    return std::make_unique<ForwardingSpooler>(rig.printer);
                  });
  StopSource run;
  client->SetHandler([&](StopToken, const http::Request& r) -> Result<http::Response> {
    if (r.url.ends_with(kPollPath)) return http::Response{200, JobsReply(3)};
    run.request_stop();  // the first acknowledgement ends the run
    return http::Response{200, ""};
  });
  EXPECT_EQ(poller->PollOnce(run.get_token()), 0s);
  // The output is built once for the batch, not once per job. The stop comes with the
  // acknowledgement of t0, so t1 and t2 are neither printed nor acknowledged and stay with the
  // store.
  EXPECT_EQ(built, 1);
  EXPECT_EQ(rig.printer.Writes().size(), 1u);
  EXPECT_EQ(client->RequestsTo(kAckPath).size(), 1u);
}

// Jobs wait with the store while no output can be built, said once per cause, and print as soon
// as the settings allow it.
TEST(Poller, JobsWaitForAnOutputAndPrintOnceItCanBeBuilt) {
  config::Config cfg = PairedSettings();
  cfg.lan_host.clear();
  Rig rig(cfg);
  rig.poller->MarkPrintedLocally("t0");  // printed before: confirmed even without an output
  rig.client->SetHandler(Store([] { return http::Response{200, JobsReply(5)}; }));
  // The announcements of held jobs alone, newest first, so that front() is the latest one.
  const auto held_activities = [&] {
    std::vector<std::string> out;
    for (const auto& a : rig.poller->Snapshot().recent_activity)
      if (a.message.find("for the printer to be set up") != std::string::npos)
        out.push_back(a.level + ": " + a.message);
    return out;
  };

  // A full batch that printed nothing waits for the interval; polling goes on as the heartbeat.
  EXPECT_EQ(rig.poller->PollOnce(rig.run.get_token()), 5s);
  EXPECT_EQ(rig.poller->PollOnce(rig.run.get_token()), 5s);
  StatusSnapshot s = rig.poller->Snapshot();
  EXPECT_EQ(s.state, "connected");
  // Five jobs were offered and t0 was confirmed, which leaves four. The count is of the last batch
  // and does not add up over the two polls.
  EXPECT_EQ(s.held_jobs, 4);
  EXPECT_EQ(s.output_error, "LAN printer IP/host is not configured");
  EXPECT_EQ(held_activities(),
            std::vector<std::string>{"error: 4 jobs wait for the printer to be set up: LAN printer "
                                     "IP/host is not configured"});
  const auto acks = rig.client->RequestsTo(kAckPath);
  ASSERT_EQ(acks.size(), 2u);  // the confirmations of t0, nothing else
  for (const auto& a : acks) EXPECT_EQ(a.body, R"({"error":"","job_token":"t0","success":true})");
  EXPECT_TRUE(rig.printer.Writes().empty());

  // Another cause is said again.
  cfg.output_mode = "windows_raw";
  rig.settings.Set(cfg);
  rig.poller->PollOnce(rig.run.get_token());
  EXPECT_EQ(held_activities().size(), 2u);
  EXPECT_EQ(rig.poller->Snapshot().output_error, "unsupported output_mode: windows_raw");

  // Saved: the held jobs print, and the full batch that printed polls again at once.
  rig.settings.Set(PairedSettings());
  EXPECT_EQ(rig.poller->PollOnce(rig.run.get_token()), 0s);
  s = rig.poller->Snapshot();
  EXPECT_EQ(s.held_jobs, 0);
  EXPECT_EQ(s.output_error, "");
  // t1 to t4, which were held before; t0 was confirmed and never reached the printer.
  EXPECT_EQ(rig.printer.Writes().size(), 4u);

  // Released and held anew: said again, though the cause is the first one.
  rig.client->SetHandler(Store([] {
    // This job has nothing to print, but it is held and not refused: without an output a new job
    // is not judged at all.
    return http::Response{200, R"({"jobs":[{"job_token":"n1"}]})"};
  }));
  // The assignment inside the call keeps cfg equal to the stored settings, because the disconnect
  // below starts from it.
  rig.settings.Set(cfg = [] {
    config::Config c = PairedSettings();
    c.lan_host.clear();
    return c;
  }());
  EXPECT_EQ(rig.poller->PollOnce(rig.run.get_token()), 5s);
  EXPECT_EQ(held_activities().front(),
            "error: 1 job waits for the printer to be set up: LAN printer IP/host is not "
            "configured");
  EXPECT_EQ(held_activities().size(), 3u);
  EXPECT_EQ(rig.poller->Snapshot().held_jobs, 1);

  // A disconnect forgets them.
  cfg.auth_token.clear();
  rig.settings.Set(cfg);
  rig.poller->PollOnce(rig.run.get_token());
  EXPECT_EQ(rig.poller->Snapshot().held_jobs, 0);
}

// Malformed jobs are refused or skipped one by one; the sound ones print in order and the poll
// is a success.
TEST(Poller, MalformedJobsHoldUpNoOther) {
  Rig rig;
  rig.client->SetHandler(Store([] {
    return http::Response{200, R"({"printer_name":"Shop","jobs":[)"
                               R"({"job_token":"s1","order_number":"1","preview_lines":["x"]},)"
                               R"({"job_token":"bad","order_number":"2","order_id":"2"},)"
                               R"({"order_number":"3"},)"
                               R"(17,)"
                               R"({"job_token":"s2","order_number":"4","preview_lines":["x"]}]})"};
  }));
  // Entries that are skipped or refused still count towards the size of the batch, so these five
  // make it full although only two print.
  EXPECT_EQ(rig.poller->PollOnce(rig.run.get_token()), 0s);  // full, and it printed
  ASSERT_EQ(rig.printer.Writes().size(), 2u);
  EXPECT_EQ(rig.printer.Writes()[0].job_name, "Tarnwick Order #1");
  EXPECT_EQ(rig.printer.Writes()[1].job_name, "Tarnwick Order #4");
  std::vector<std::string> acks;
  for (const auto& a : rig.client->RequestsTo(kAckPath)) acks.push_back(a.body);
  // Three acknowledgements for five entries, in the order of the reply. The number 17 and the job
  // without a token have nothing to be acknowledged by and are only listed as activity.
  EXPECT_EQ(acks, (std::vector<std::string>{
                      R"({"error":"","job_token":"s1","success":true})",
                      R"({"error":"invalid job: json: cannot decode string into field )"
                      R"(\"order_id\" of type integer","job_token":"bad","success":false})",
                      R"({"error":"","job_token":"s2","success":true})"}));
  StatusSnapshot s = rig.poller->Snapshot();
  EXPECT_EQ(s.state, "connected");
  EXPECT_NE(s.last_heartbeat_utc, "");
  std::vector<std::string> errors;
  for (const auto& a : s.recent_activity)
    if (a.level == "error") errors.push_back(a.job_token + "|" + a.order_number + "|" + a.message);
  // Newest first, so the order is the reverse of the reply: the number, the job without a token,
  // then the refused one.
  EXPECT_EQ(errors,
            (std::vector<std::string>{
                "||Skipped a job that cannot be acknowledged (not an object): 17",
                R"(|3|Skipped a job that cannot be acknowledged (job_token is missing): )"
                R"({"order_number":"3"})",
                R"(bad|2|invalid job: json: cannot decode string into field "order_id" of type )"
                R"(integer)"}));

  // Offered again: the two that cannot be acknowledged are not reported again, and with nothing
  // printed the full batch waits for the interval.
  EXPECT_EQ(rig.poller->PollOnce(rig.run.get_token()), 5s);
  std::size_t skipped = 0;
  for (const auto& a : rig.poller->Snapshot().recent_activity)
    skipped += a.message.starts_with("Skipped a job") ? 1 : 0;
  EXPECT_EQ(skipped, 2u);
  EXPECT_EQ(rig.printer.Writes().size(), 2u);
}

TEST(Poller, ActivityKeepsTheNewestFifty) {
  Rig rig;
  // With 51 entries for 50 places the oldest, "1", drops out, which leaves "51" at the front and
  // "2" at the back.
  for (int i = 1; i <= 51; ++i) rig.poller->AddActivity(Level::Info, "", "", std::to_string(i), {});
  const StatusSnapshot s = rig.poller->Snapshot();
  ASSERT_EQ(s.recent_activity.size(), 50u);
  EXPECT_EQ(s.recent_activity.front().message, "51");
  EXPECT_EQ(s.recent_activity.back().message, "2");
}

TEST(Poller, ActivityJSONOmitsEmptyTokenAndOrder) {
  Rig rig;
  rig.poller->AddActivity(Level::Warn, "", "", "plain", {});
  rig.poller->AddActivity(Level::Info, "tok", "1001", "job", {});
  const json::Value v = json::ToValue(rig.poller->Snapshot());
  // The entry added last comes first in the list, so the job is at index 0 and the plain one at
  // index 1.
  const json::Value& job = v["recent_activity"][0];
  const json::Value& plain = v["recent_activity"][1];
  EXPECT_EQ(job["job_token"], "tok");
  EXPECT_EQ(job["order_number"], "1001");
  EXPECT_FALSE(plain.contains("job_token"));
  EXPECT_FALSE(plain.contains("order_number"));
  EXPECT_EQ(plain["level"], "warn");
  EXPECT_TRUE(tarnwick::testing::WholeMatch(plain["time"].get<std::string>(), R"(\d\d:\d\d:\d\d)"));
  // Keys in record order.
  std::vector<std::string> keys;
  for (const auto& [k, _] : job.items()) keys.push_back(k);
  // The code and params members are written even for an entry made with an empty code, whereas an
  // empty token or order number is left out.
  EXPECT_EQ(keys, (std::vector<std::string>{"time", "level", "job_token", "order_number", "message",
                                            "code", "params"}));
}

TEST(Poller, TargetOutputFallsBackToTheModeWhenNoOutputCanBeBuilt) {
  config::Config cfg = PairedSettings();
  cfg.lan_host.clear();
  Rig rig(cfg);
  rig.client->SetHandler(Store([] { return http::Response{200, R"({"printer_name":"Shop"})"}; }));
  rig.poller->PollOnce(rig.run.get_token());
  const StatusSnapshot s = rig.poller->Snapshot();
  EXPECT_EQ(s.target_output, "lan_9100");
  // The missing output does not touch the connection state; the heartbeat to the store goes on.
  EXPECT_EQ(s.state, "connected");
}

// Counts polls and lets the test wait for the n-th one.
struct PollCounter {
  std::mutex mu;
  std::condition_variable cv;
  int polls = 0;

  Result<http::Response> Poll() {
    {
      // The lock is released before the notification, so a woken waiter does not run straight into
      // it.
      std::lock_guard lock(mu);
      ++polls;
    }
    cv.notify_all();
    // The long interval keeps the loop in its wait for the rest of the test, so a further poll can
    // only come from Wake.
    return http::Response{200, R"({"printer_name":"Shop","polling_interval_sec":60})"};
  }
  bool WaitFor(int n) {
    std::unique_lock lock(mu);
    // Gives up after 10 s and returns false, so a loop that never polls fails the test instead of
    // hanging it. The count is compared with >= because the loop may already be past n when the
    // waiter gets to look.
    return cv.wait_for(lock, 10s, [&] { return polls >= n; });
  }
  int Count() {
    std::lock_guard lock(mu);
    return polls;
  }
};

TEST(PollerRun, PollsAtOnceWakesOnRequestAndStops) {
  Rig rig;
  PollCounter counter;
  rig.client->SetHandler(Store([&] { return counter.Poll(); }));
  Thread loop([&](StopToken stop) { rig.poller->Run(stop); });

  ASSERT_TRUE(counter.WaitFor(1));  // no initial delay, though the next one is 60 s
  // It does not matter whether the loop has reached its wait by now: a request made earlier stays
  // queued and ends the wait at once.
  rig.poller->Wake();
  ASSERT_TRUE(counter.WaitFor(2));
  loop.request_stop();
  loop.join();  // ends although a 60-second wait was in progress
  EXPECT_EQ(counter.Count(), 2);
}

TEST(PollerRun, WakeRequestsDuringAPollCollapseIntoOneMorePoll) {
  Rig rig;
  PollCounter counter;
  std::atomic<bool> first = true;
  rig.client->SetHandler(Store([&] {
    // True for the first poll alone. Waking on each poll would keep the loop polling without end.
    if (first.exchange(false)) {
      rig.poller->Wake();  // requests made while the poll is in flight stay queued
      rig.poller->Wake();
    }
    return counter.Poll();
  }));
  Thread loop([&](StopToken stop) { rig.poller->Run(stop); });
  ASSERT_TRUE(counter.WaitFor(2));
  // The single queued request was taken; the loop now sits in its 60-second wait.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(counter.Count(), 2);
  loop.request_stop();
}

TEST(PollerRun, StopAbortsAPollInFlight) {
  Rig rig;
  std::atomic<bool> in_flight = false;
  rig.client->SetHandler([&](StopToken stop, const http::Request&) -> Result<http::Response> {
    in_flight = true;
    std::mutex mu;
    ConditionVariable cv;
    std::unique_lock lock(mu);
    // The predicate is never true, so only the stop ends this wait. It stands in for a request
    // that is cancelled half way.
    cv.wait(lock, stop, [] { return false; });
    return Fail("request cancelled");
  });
  Thread loop([&](StopToken stop) { rig.poller->Run(stop); });
  while (!in_flight) std::this_thread::yield();
  loop.request_stop();
  loop.join();
  // The cancelled request is still recorded as a failed poll before Run returns.
  EXPECT_EQ(rig.poller->Snapshot().last_error, "poll request failed: request cancelled");
}

TEST(PollerRun, StatusTestPrintsAndWakesFromOtherThreadsWhileTheLoopRuns) {
  Rig rig;
  PollCounter counter;
  // Full batches: the loop polls back to back, printing, deduplicating and acknowledging.
  rig.client->SetHandler(Store([&] {
    (void)counter.Poll();
    return http::Response{200, JobsReply(5)};
  }));
  Thread loop([&](StopToken stop) { rig.poller->Run(stop); });
  Thread ui([&] {
    for (int i = 0; i < 200; ++i) {
      const StatusSnapshot s = rig.poller->Snapshot();
      EXPECT_LE(s.recent_activity.size(), Poller::kMaxActivity);
      // After the first batch the five tokens count as printed, and a batch that prints nothing
      // waits for the interval. These wakes keep the loop busy while the status is read.
      rig.poller->Wake();
      // Ten test pages in 200 rounds, printed from this thread while the loop uses the same
      // printer.
      if (i % 20 == 0) {
        EXPECT_TRUE(rig.poller->PrintLocalTestPage());
      }
    }
  });
  ui.join();
  // Wakes made close together collapse, so the third poll may still be due here. The 10-second
  // limit leaves room for one more 5-second interval.
  ASSERT_TRUE(counter.WaitFor(3));
  loop.request_stop();
  loop.join();
  // Test pages are not counted, and neither are the repeated offers of t0 to t4, which are only
  // confirmed.
  EXPECT_EQ(rig.poller->Snapshot().total_printed, 5);  // each token printed once
}

}  // namespace
}  // namespace tarnwick::poller
