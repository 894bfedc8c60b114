/*
 * Tests the simulator at three levels: the parsers and the job queue called directly, a Server in
 * this process reached through a real HTTP client, and the built binary run as a child process.
 * SimTest carries the second level: a test fills in Options, calls Start, then talks to the server
 * through the helpers, so the checks apply to what a client would receive. What the requests did
 * to the queue is read back over /sim/state and /sim/acks. The fixture binds port 0, so tests can
 * run side by side without agreeing on port numbers.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>

#include "base/base64.h"
#include "document/document.h"
#include "store-sim/job_queue.h"
#include "store-sim/options.h"
#include "store-sim/pairing.h"
#include "store-sim/server.h"
#include "testing/child_process.h"
#include "testing/files.h"
#include "testing/temp_dir.h"
#include "testing/wait.h"

namespace tarnwick::storesim {
namespace {

namespace fs = std::filesystem;

// The refused headers in the first test spell out variations of this value, so they have to change
// along with it.
constexpr std::string_view kToken = "test-token";

using testing::ReadFile;

// Uses EXPECT, because ASSERT cannot be used in a function that returns a value. Text that does
// not parse marks the test as failed and yields a null value, so the caller can go on.
json::Value Parsed(std::string_view text) {
  auto v = json::Parse(text);
  EXPECT_TRUE(v.has_value()) << text;
  return v ? *v : json::Value();
}

// Builds n records numbered from 1: for n = 2 they are j1 with order 1001 and j2 with order 1002.
// For n = 0 the result is an empty array, which ParseJobs accepts.
std::string JobsJson(int n) {
  json::Value jobs = json::Value::array();
  for (int i = 1; i <= n; ++i) {
    json::Value job = json::Value::object();
    job["job_token"] = "j" + std::to_string(i);
    job["order_number"] = std::to_string(1000 + i);
    job["preview_lines"] = json::Value::array({"line"});
    jobs.push_back(job);
  }
  return json::Dump(jobs);
}

std::vector<std::string> TokensOf(const json::Value& jobs) {
  std::vector<std::string> out;
  for (const auto& j : jobs) out.push_back(j.at("job_token").get<std::string>());
  return out;
}

// Holds one server and one client for a test. Start must run before the request helpers, which use
// client_ without checking it.
class SimTest : public ::testing::Test {
 protected:
  // Overwrites host, port and token whatever the test has set, so those three cannot be varied
  // through this helper. The server reads host and port, not the listen text, which is why
  // SplitListen plays no part here. A test that wants an acknowledgement log opens log_fd_ before
  // calling this, since the descriptor is handed over in the constructor.
  void Start(Options o, int jobs = 0) {
    o.host = "127.0.0.1";
    o.port = 0;
    o.token = std::string(kToken);
    auto parsed_jobs = ParseJobs(JobsJson(jobs));
    ASSERT_TRUE(parsed_jobs.has_value());
    server_ = std::make_unique<Server>(o, std::move(*parsed_jobs), log_fd_);
    auto url = server_->Start();
    ASSERT_TRUE(url.has_value()) << url.error().message;
    client_ = std::make_unique<httplib::Client>(*url);
    client_->set_connection_timeout(2);
    client_->set_read_timeout(5);
  }
  // The server is stopped before the descriptor is closed, so no handler can still be logging to
  // it.
  void TearDown() override {
    if (server_) server_->Stop();
    if (log_fd_ >= 0) ::close(log_fd_);
  }

  // An empty token sends no Authorization header at all. The result converts to false when no
  // complete reply arrived, so callers test it before they read the status.
  httplib::Result Post(std::string_view path, const std::string& body,
                       std::string_view token = kToken) {
    httplib::Headers h;
    if (!token.empty()) h.emplace("Authorization", "Bearer " + std::string(token));
    return client_->Post(std::string(path), h, body, "application/json");
  }
  // With max_jobs at 0 or below the member is left out of the body altogether, which exercises the
  // server's default of five.
  json::Value Poll(std::int64_t max_jobs) {
    const std::string body = max_jobs > 0 ? R"({"device_uid":"agent-1","max_jobs":)" +
                                                std::to_string(max_jobs) + R"(,"status":"online"})"
                                          : R"({"device_uid":"agent-1","status":"online"})";
    auto r = Post(kPollPath, body);
    EXPECT_TRUE(r && r->status == 200) << (r ? r->body : "no reply");
    return r ? Parsed(r->body) : json::Value();
  }
  // Returns the HTTP status, or -1 when the client got no complete reply; the test for cut replies
  // depends on that -1.
  int Ack(std::string_view job_token, bool success, std::string_view error = "") {
    json::Value body = json::Value::object();
    body["error"] = std::string(error);
    body["job_token"] = std::string(job_token);
    body["success"] = success;
    auto r = Post(kAckPath, json::Dump(body));
    return r ? r->status : -1;
  }
  json::Value Get(std::string_view path) {
    auto r = client_->Get(std::string(path),
                          httplib::Headers{{"Authorization", "Bearer " + std::string(kToken)}});
    EXPECT_TRUE(r && r->status == 200);
    return r ? Parsed(r->body) : json::Value();
  }

  const testing::TempDir dir_{"store-sim-test"};
  int log_fd_ = -1;
  std::unique_ptr<Server> server_;
  std::unique_ptr<httplib::Client> client_;
};

TEST_F(SimTest, RefusesWrongTokensWithWordPressError) {
  Start({}, 2);
  // nullopt sends no header, which is a different case from a header with an empty token. The
  // lower-case scheme is refused because the whole header is compared byte for byte, scheme
  // included.
  struct Case {
    const char* name;
    std::optional<std::string> header;
  } cases[] = {
      {"missing", std::nullopt},
      {"wrong token", "Bearer wrong"},
      {"scheme only", "Bearer "},
      {"scheme in lower case", "bearer test-token"},
      {"token as a prefix", "Bearer test-token-extra"},
  };
  for (const auto& c : cases) {
    for (std::string_view path : {kPollPath, kAckPath}) {
      SCOPED_TRACE(std::string(c.name) + " " + std::string(path));
      httplib::Headers h;
      if (c.header) h.emplace("Authorization", *c.header);
      // The body is a valid acknowledgement of a job that exists, so on the acknowledgement route
      // the token is the only reason for a refusal.
      auto r = client_->Post(std::string(path), h, R"({"job_token":"j1","success":true})",
                             "application/json");
      ASSERT_TRUE(r);
      EXPECT_EQ(r->status, 401);
      EXPECT_EQ(r->get_header_value("Content-Type"), "application/json; charset=UTF-8");
      const json::Value body = Parsed(r->body);
      EXPECT_EQ(body.value("code", ""), "tarnwick_unauthorized");
      EXPECT_FALSE(body.value("message", "").empty());
      EXPECT_EQ(body.value("data", json::Value::object()).value("status", 0), 401);
    }
  }
  auto sim = client_->Get("/sim/state");
  ASSERT_TRUE(sim);
  EXPECT_EQ(sim->status, 401);
  // Zero polls, acknowledgements and deliveries show that the refused requests were turned away
  // before they reached the queue.
  const json::Value state = Get("/sim/state");
  EXPECT_EQ(state.at("polls"), 0);
  EXPECT_EQ(state.at("acks"), 0);
  EXPECT_EQ(state.at("jobs").at(0).at("deliveries"), 0);
}

TEST_F(SimTest, PortInUseIsAnIoFailure) {
  Start({});
  Options taken;
  taken.host = "127.0.0.1";
  const std::string& url_in_use = server_->URL();
  // The first server was given port 0, so the port it really got is read back from the end of its
  // URL.
  taken.port = std::stoi(url_in_use.substr(url_in_use.rfind(':') + 1));
  taken.token = "t";
  // Start fails here before a thread is launched, and the destructor's Stop copes with that by
  // joining only a joinable thread.
  Server second(taken, {}, -1);
  const auto url = second.Start();
  ASSERT_FALSE(url) << *url;
  EXPECT_EQ(url.error().kind, ErrorKind::Io) << url.error().message;
}

TEST_F(SimTest, StopRightAfterStartEndsServing) {
  Options o;
  o.host = "127.0.0.1";
  o.token = "t";
  for (int round = 0; round < 50; ++round) {
    Server server(o, {}, -1);
    ASSERT_TRUE(server.Start());
    server.Stop();  // returns: the serving thread has ended
  }
}

TEST_F(SimTest, UnknownRoutesAndBadBodies) {
  Start({}, 1);
  // Sent without a token on purpose: the answer is 404 and not 401, because the route is checked
  // first.
  auto wrong_method = client_->Get(std::string(kPollPath));
  ASSERT_TRUE(wrong_method);
  EXPECT_EQ(wrong_method->status, 404);
  EXPECT_EQ(Parsed(wrong_method->body).value("code", ""), "rest_no_route");
  // The four bodies fail at different stages: two are not JSON, one has a string where max_jobs
  // needs a number, and one decodes but leaves job_token empty.
  struct Case {
    std::string_view path, body, code;
  } cases[] = {
      {kPollPath, "not json", "rest_invalid_json"},
      {kPollPath, R"({"max_jobs":"5"})", "rest_invalid_param"},
      {kAckPath, R"({"success":true})", "rest_missing_callback_param"},
      {kAckPath, "[1,", "rest_invalid_json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    auto r = Post(c.path, std::string(c.body));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 400);
    EXPECT_EQ(Parsed(r->body).value("code", ""), c.code);
  }
}

TEST_F(SimTest, HandsOutAtMostMaxJobsAndRedeliversUntilAcknowledged) {
  Options o;
  o.printer_name = "Bar <1>";
  o.interval_sec = 7;
  Start(o, 7);
  const json::Value first = Poll(3);
  EXPECT_EQ(first.at("printer_id"), kPrinterID);
  EXPECT_EQ(first.at("printer_name"), "Bar <1>");
  EXPECT_EQ(first.at("polling_interval_sec"), 7);
  EXPECT_EQ(first.at("server_time_utc").get<std::string>().size(), 19u);  // YYYY-MM-DD hh:mm:ss
  EXPECT_EQ(TokensOf(first.at("jobs")), (std::vector<std::string>{"j1", "j2", "j3"}));
  EXPECT_EQ(first.at("jobs").at(0).at("order_number"), "1001");  // the record as loaded

  // Nothing has been acknowledged yet, so the same three records come again.
  EXPECT_EQ(TokensOf(Poll(3).at("jobs")), (std::vector<std::string>{"j1", "j2", "j3"}));
  EXPECT_EQ(Ack("j1", true), 200);
  EXPECT_EQ(Ack("j2", false, "connect 10.0.0.9:9100 failed: timeout"), 200);
  // A failed job is complete too: the store does not send it again.
  EXPECT_EQ(TokensOf(Poll(3).at("jobs")), (std::vector<std::string>{"j3", "j4", "j5"}));
  EXPECT_EQ(TokensOf(Poll(0).at("jobs")),
            (std::vector<std::string>{"j3", "j4", "j5", "j6", "j7"}));  // no max_jobs: 5

  const json::Value state = Get("/sim/state");
  // Seven jobs less the two acknowledged leave five pending. Over the four polls j1 went out
  // twice, j3 went out in all four, and j7 only in the last one, which gives the counts 2, 4 and 1
  // below.
  EXPECT_EQ(state.at("polls"), 4);
  EXPECT_EQ(state.at("pending"), 5);
  EXPECT_EQ(state.at("last_device_uid"), "agent-1");
  const auto& jobs = state.at("jobs");
  EXPECT_EQ(jobs.at(0).at("state"), "printed");
  EXPECT_EQ(jobs.at(0).at("deliveries"), 2);
  EXPECT_EQ(jobs.at(1).at("state"), "failed");
  EXPECT_EQ(jobs.at(1).at("error"), "connect 10.0.0.9:9100 failed: timeout");
  EXPECT_EQ(jobs.at(2).at("deliveries"), 4);
  EXPECT_EQ(jobs.at(6).at("deliveries"), 1);
}

TEST_F(SimTest, LogsEveryAcknowledgementAsOneJSONLine) {
  const fs::path log_path = dir_ / "acks.jsonl";
  // Opened before Start, which passes the descriptor on to the queue.
  log_fd_ = ::open(log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  ASSERT_GE(log_fd_, 0);
  Start({}, 2);
  EXPECT_EQ(Ack("j1", true), 200);
  EXPECT_EQ(Ack("j1", true), 200);  // a duplicate confirmation is accepted
  EXPECT_EQ(Ack("nope", true), 404);
  EXPECT_EQ(Ack("j2", false, "PDF render failed: \"x\" & <y>"), 200);

  std::vector<json::Value> lines;
  std::istringstream in(ReadFile(log_path));
  for (std::string line; std::getline(in, line);) lines.push_back(Parsed(line));
  // Four acknowledgements, four lines: the duplicate and the unknown token are logged as well, the
  // latter with its 404.
  ASSERT_EQ(lines.size(), 4u);
  struct Want {
    const char* token;
    bool success;
    const char* error;
    int status;
  } want[] = {{"j1", true, "", 200},
              {"j1", true, "", 200},
              {"nope", true, "", 404},
              {"j2", false, "PDF render failed: \"x\" & <y>", 200}};
  // Compared by position, so the order of the lines is checked along with their content. The last
  // entry carries quotes, an ampersand and angle brackets to show that the error text survives the
  // trip through JSON.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(lines[i].at("job_token"), want[i].token);
    EXPECT_EQ(lines[i].at("success"), want[i].success);
    EXPECT_EQ(lines[i].at("error"), want[i].error);
    EXPECT_EQ(lines[i].at("http_status"), want[i].status);
    EXPECT_TRUE(lines[i].at("time").get<std::string>().ends_with("Z"));
  }
  // The inspection route must return the same records in the same order as the file.
  EXPECT_EQ(Get("/sim/acks"), json::Value(lines));
}

TEST_F(SimTest, FailsTheNextPollsAsAsked) {
  Options o;
  o.fail_polls = 2;
  o.fail_status = 503;
  // Not valid JSON, so it takes the branch that sends plain text. The default JSON body has a test
  // of its own.
  o.fail_body = "Service Unavailable";
  Start(o, 1);
  const std::string body = R"({"device_uid":"a","max_jobs":5,"status":"online"})";
  for (int i = 0; i < 2; ++i) {
    auto r = Post(kPollPath, body);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 503);
    EXPECT_EQ(r->body, "Service Unavailable");
  }
  // The third poll is served normally and still offers j1, so the two failed polls did not use the
  // job up.
  EXPECT_EQ(TokensOf(Poll(5).at("jobs")), std::vector<std::string>{"j1"});
}

TEST_F(SimTest, RedirectsPollsAsAsked) {
  Options o;
  o.redirect_poll = "http://127.0.0.1:9/api/quit";
  o.redirect_status = 308;
  Start(o, 1);
  auto r = Post(kPollPath, R"({"device_uid":"a","max_jobs":5,"status":"online"})");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 308);
  EXPECT_EQ(r->get_header_value("Location"), "http://127.0.0.1:9/api/quit");
  EXPECT_EQ(Get("/sim/state").value("polls", 0), 1);
  EXPECT_EQ(Post(kPollPath, "{}", "wrong")->status, 401);  // the token is checked first
}

TEST_F(SimTest, DefaultFailureBodyIsAnErrorDocument) {
  Options o;
  o.fail_polls = 1;
  Start(o, 1);
  // An empty object is enough for a poll, as every member has a default. It has to decode, or the
  // reply would be a 400 and the planned failure would remain unused.
  auto r = Post(kPollPath, "{}");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 500);
  EXPECT_EQ(Parsed(r->body).value("code", ""), "tarnwick_sim_failure");
}

TEST_F(SimTest, FailedAcknowledgementLeavesTheJobPending) {
  Options o;
  // A rate of 1 makes every acknowledgement fail, so the result does not depend on the seed.
  o.ack_fail_rate = 1;
  Start(o, 1);
  EXPECT_EQ(Ack("j1", true), 500);
  EXPECT_EQ(TokensOf(Poll(5).at("jobs")), std::vector<std::string>{"j1"});
  // The failed attempt is recorded with the status that was sent, although the job itself stays
  // pending.
  EXPECT_EQ(Get("/sim/acks").at(0).at("http_status"), 500);
}

TEST_F(SimTest, CutAcknowledgementReplyBreaksOffAndLeavesTheJobPending) {
  Options o;
  o.ack_cut_rate = 1;
  Start(o, 1);
  EXPECT_EQ(Ack("j1", true), -1);  // the client sees the reply end before its announced length
  EXPECT_EQ(TokensOf(Poll(5).at("jobs")), std::vector<std::string>{"j1"});
  const json::Value logged = Get("/sim/acks").at(0);
  EXPECT_EQ(logged.at("http_status"), 500);
  EXPECT_EQ(logged.at("cut"), true);
}

TEST(JobQueue, AckFailuresFollowTheSeed) {
  // Sends 40 acknowledgements through a fresh queue and writes one letter for each, F for a
  // simulated failure and a dot otherwise, so that whole sequences can be compared as strings. The
  // queue takes the time as text from its caller, so "t" will do.
  const auto run = [](std::uint64_t seed) {
    auto jobs = ParseJobs(JobsJson(40));
    JobQueue q(std::move(*jobs), QueueSettings{.ack_fail_rate = 0.5, .seed = seed});
    std::string statuses;
    for (int i = 1; i <= 40; ++i)
      statuses += q.Acknowledge("j" + std::to_string(i), true, "", "t") == 500 ? 'F' : '.';
    return statuses;
  };
  const std::string a = run(7);
  EXPECT_EQ(a, run(7));
  EXPECT_NE(a, run(8));
  // At a rate of one half both outcomes must turn up; a sequence of one letter only would mean
  // that the rate is not applied.
  EXPECT_NE(a.find('F'), std::string::npos);
  EXPECT_NE(a.find('.'), std::string::npos);
}

// What a later poll hands out after one job was printed and one failed, with a record that can
// never be acknowledged among them.
TEST(JobQueue, RedeliversCompletedJobsAsAsked) {
  // Records keep their file order in the result. j1 was printed, so it returns only under All; j2
  // failed, so it returns under Failed and All. The record without a token can never be completed
  // and comes back in every mode, as does j3, which is not acknowledged.
  struct Case {
    Redeliver redeliver;
    std::vector<std::string> want;  // job_token of each record handed out, "-" for none
  } cases[] = {
      {Redeliver::None, {"-", "j3"}},
      {Redeliver::Failed, {"j2", "-", "j3"}},
      {Redeliver::All, {"j1", "j2", "-", "j3"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.redeliver));
    auto jobs = ParseJobs(
        R"([{"job_token":"j1"},{"job_token":"j2"},{"order_number":"7"},{"job_token":"j3"}])",
        /*allow_malformed=*/true);
    ASSERT_TRUE(jobs.has_value()) << jobs.error().message;
    JobQueue q(std::move(*jobs), QueueSettings{.redeliver = c.redeliver});
    // Five are allowed and four exist, so the malformed record must be among those handed out.
    EXPECT_EQ(q.Deliver(5).size(), 4u);
    EXPECT_EQ(q.Acknowledge("j1", true, "", "t"), 200);
    EXPECT_EQ(q.Acknowledge("j2", false, "paper out", "t"), 200);
    EXPECT_EQ(q.Acknowledge("", true, "", "t"), 404);  // the malformed record has no token
    std::vector<std::string> got;
    for (const auto& job : q.Deliver(5)) {
      const std::string token = UsableToken(job);
      got.push_back(token.empty() ? "-" : token);
    }
    EXPECT_EQ(got, c.want);
    // State lists the jobs in file order whatever the mode, so index 2 is the record without a
    // token and index 1 is j2.
    EXPECT_EQ(q.State()["jobs"][2]["malformed"], true);
    EXPECT_EQ(q.State()["jobs"][1]["state"], "failed");
  }
  // Duplicates stay refused even when malformed records are let in.
  EXPECT_FALSE(ParseJobs(R"([{"job_token":"a"},{"job_token":"a"}])", true).has_value());
}

// Job numbers in the messages count from 1. Text of the wrong shape is a Parse error, while a
// repeated token is well-formed input with a bad value and therefore Invalid.
TEST(ParseJobs, RejectsBadFiles) {
  struct Case {
    const char* text;
    const char* error;
    ErrorKind kind;
  } cases[] = {
      {"{}", "jobs file must hold a JSON array of job records", ErrorKind::Parse},
      {"[1]", "job 1 has no job_token string", ErrorKind::Parse},
      {R"([{"job_token":"a"},{"order_id":2}])", "job 2 has no job_token string", ErrorKind::Parse},
      {R"([{"job_token":""}])", "job 1 has no job_token string", ErrorKind::Parse},
      {R"([{"job_token":7}])", "job 1 has no job_token string", ErrorKind::Parse},
      {R"([{"job_token":"a"},{"job_token":"a"}])", "job 2 repeats job_token \"a\"",
       ErrorKind::Invalid},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = ParseJobs(c.text);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message, c.error);
    EXPECT_EQ(r.error().kind, c.kind);
  }
  // Only the start is compared, because the rest of the message comes from the JSON parser.
  EXPECT_TRUE(ParseJobs("not json").error().message.starts_with("jobs file is not JSON: "));
  EXPECT_EQ(ParseJobs("not json").error().kind, ErrorKind::Parse);
  EXPECT_EQ(ParseJobs("[]")->size(), 0u);
}

TEST(Options, ParsesBothFormsAndRejectsMistakes) {
  // The vector of views ends with this call, but the returned Options owns copies of its strings
  // and stays valid.
  const auto parse = [](std::vector<std::string_view> args) { return ParseOptions(args); };
  // Mixes one dash with two, and separate values with values after an equals sign. "Till 2" shows
  // that a value may contain a blank.
  auto o = parse({"-listen", "127.0.0.1:0", "--token=abc", "-interval=9", "-ack-fail-rate", "0.25",
                  "-printer-name", "Till 2", "-fail-polls", "3", "-seed=42"});
  ASSERT_TRUE(o.has_value()) << o.error().message;
  EXPECT_EQ(o->host, "127.0.0.1");
  EXPECT_EQ(o->port, 0);
  EXPECT_EQ(o->token, "abc");
  EXPECT_EQ(o->interval_sec, 9);
  EXPECT_EQ(o->ack_fail_rate, 0.25);
  EXPECT_EQ(o->printer_name, "Till 2");
  EXPECT_EQ(o->fail_polls, 3);
  EXPECT_EQ(o->seed, 42u);
  EXPECT_EQ(o->redeliver, "none");
  EXPECT_EQ(o->malformed_jobs, "refuse");
  auto modes = parse({"-redeliver", "failed", "-malformed-jobs=offer"});
  ASSERT_TRUE(modes.has_value()) << modes.error().message;
  EXPECT_EQ(modes->redeliver, "failed");
  EXPECT_EQ(modes->malformed_jobs, "offer");
  auto redirect = parse({"-redirect-poll", "http://127.0.0.1:1/x", "-redirect-status=302"});
  ASSERT_TRUE(redirect.has_value()) << redirect.error().message;
  EXPECT_EQ(redirect->redirect_poll, "http://127.0.0.1:1/x");
  EXPECT_EQ(redirect->redirect_status, 302);

  auto defaults = parse({});
  ASSERT_TRUE(defaults.has_value());
  // No flag was given, so this port comes from splitting the default listen text.
  EXPECT_EQ(defaults->port, 8787);
  EXPECT_TRUE(defaults->token.empty());
  auto local = parse({"-listen=localhost:9"});
  ASSERT_TRUE(local.has_value());
  EXPECT_EQ(local->host, "127.0.0.1");
  EXPECT_EQ(local->port, 9);

  // Messages are compared in full, since they are what the user gets to see. In the last row only
  // the port is quoted, because the host has already passed by then.
  struct Bad {
    std::vector<std::string_view> args;
    const char* error;
  } bad[] = {
      {{"-bogus", "1"}, "flag provided but not defined: -bogus"},
      {{"-token"}, "flag needs an argument: -token"},
      {{"stray"}, "unexpected argument \"stray\""},
      {{"-interval", "5s"}, "invalid value \"5s\" for flag -interval: not a number"},
      {{"-ack-fail-rate=1.5"}, "invalid value \"1.5\" for flag -ack-fail-rate: must be 0 to 1"},
      {{"-fail-status", "42"}, "invalid value \"42\" for flag -fail-status: must be 100 to 599"},
      {{"-listen", "0.0.0.0:8787"},
       "invalid value \"0.0.0.0:8787\" for flag -listen: the host must be a loopback address "
       "(127.x.x.x)"},
      {{"-listen", "8787"}, "invalid value \"8787\" for flag -listen: want host:port"},
      {{"-redeliver", "some"},
       "invalid value \"some\" for flag -redeliver: want none, failed or all"},
      {{"-malformed-jobs", "yes"},
       "invalid value \"yes\" for flag -malformed-jobs: want refuse or offer"},
      {{"-redirect-status", "300"},
       "invalid value \"300\" for flag -redirect-status: want 301, 302, 303, 307 or 308"},
      {{"-listen", "127.0.0.1:70000"},
       "invalid value \"70000\" for flag -listen: must be 0 to 65535"},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.error);
    auto r = parse(c.args);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message, c.error);
    EXPECT_EQ(r.error().kind, ErrorKind::Invalid);
  }
}

std::string DecodePairing(std::string_view code) {
  EXPECT_TRUE(code.starts_with("TKPAIR:"));
  // The prefix TKPAIR: has seven characters. A failed EXPECT does not stop the function, so the
  // minimum keeps remove_prefix within a code that is shorter than that.
  code.remove_prefix(std::min<std::size_t>(7, code.size()));
  auto bytes = base64::Decode(code, base64::Alphabet::Standard, base64::Padding::Required);
  EXPECT_TRUE(bytes.has_value());
  return bytes ? *bytes : "";
}

TEST(PairingCode, CarriesURLTokenAndName) {
  EXPECT_EQ(DecodePairing(PairingCode("http://127.0.0.1:8787", "t0k", "Front & Back")),
            R"({"v":1,"url":"http://127.0.0.1:8787","token":"t0k","name":"Front \u0026 Back"})");
}

TEST(Samples, AreJobFilesWithValidPrintDocuments) {
  std::size_t documents = 0;
  for (const auto& entry : fs::directory_iterator(STORE_SIM_SAMPLES)) {
    SCOPED_TRACE(entry.path().filename().string());
    auto jobs = ParseJobs(ReadFile(entry.path()));
    ASSERT_TRUE(jobs.has_value()) << jobs.error().message;
    for (const auto& job : *jobs) {
      // Records without a print document, or with a null one, are legitimate samples and are
      // passed over.
      if (!job.contains("print_ir") || job.at("print_ir").is_null()) continue;
      document::Document doc;
      auto r = json::FromValue(job.at("print_ir"), doc);
      EXPECT_TRUE(r.has_value()) << r.error().message;
      EXPECT_FALSE(doc.copies.empty());
      ++documents;
    }
  }
  // Without this count the test would also pass if the loop met no print document at all.
  EXPECT_EQ(documents, 4u);  // receipt and label, alone and in demo.json
}

// The real binary: stdout announces the address and the pairing code, the ready file holds the
// URL, the samples load, and SIGTERM ends it cleanly.
TEST(Binary, StartsPairsServesAndStopsOnSigterm) {
  const testing::TempDir dir("store-sim-test");
  const std::string ready = (dir / "ready").string();
  const std::string acks = (dir / "acks.jsonl").string();
  const std::string demo = std::string(STORE_SIM_SAMPLES) + "/demo.json";
  // Port 0 lets the system choose, so the test has to learn the address from the program's output.
  testing::ChildProcess sim(STORE_SIM_BINARY,
                            {"-listen", "127.0.0.1:0", "-token", "bin-token", "-jobs", demo,
                             "-ready-file", ready, "-ack-log", acks, "-printer-name=Demo Till"},
                            testing::ChildOptions().WithStderr(testing::Stream::Inherit));
  ASSERT_TRUE(sim.Started());

  // The whole lines on stdout so far, up to the pairing code.
  std::string listening, pairing;
  sim.ReadUntil([&] {
    // Cuts the output after its last newline so that a half-written line is not read. Without any
    // newline rfind gives npos, npos + 1 wraps to 0, and the text is empty.
    std::istringstream out(sim.Out().substr(0, sim.Out().rfind('\n') + 1));
    for (std::string l; pairing.empty() && std::getline(out, l);) {
      // The announcement before the address is 38 characters long, counting its final blank.
      if (l.starts_with("Tarnwick store simulator listening on ")) listening = l.substr(38);
      if (l.starts_with("TKPAIR:")) pairing = l;
    }
    return !pairing.empty();
  });
  ASSERT_FALSE(pairing.empty()) << "no pairing code on stdout";
  const json::Value payload = Parsed(DecodePairing(pairing));
  EXPECT_EQ(payload.at("v"), 1);
  EXPECT_EQ(payload.at("url"), listening);
  EXPECT_EQ(payload.at("token"), "bin-token");
  EXPECT_EQ(payload.at("name"), "Demo Till");
  // The ready file comes last, so whoever waits for it finds the pairing code written.
  ASSERT_TRUE(testing::WaitUntil([&] { return !ReadFile(ready).empty(); }));
  EXPECT_EQ(ReadFile(ready), listening + "\n");

  httplib::Client client(listening);
  client.set_read_timeout(5);
  const httplib::Headers auth = {{"Authorization", "Bearer bin-token"}};
  auto polled = client.Post(std::string(kPollPath), auth, R"({"max_jobs":5})", "application/json");
  ASSERT_TRUE(polled);
  EXPECT_EQ(polled->status, 200);
  // demo.json holds four records, fewer than the five asked for, so one poll returns them all.
  EXPECT_EQ(Parsed(polled->body).at("jobs").size(), 4u);
  auto acked = client.Post(std::string(kAckPath), auth,
                           R"({"error":"","job_token":"sim-escpos-1001","success":true})",
                           "application/json");
  ASSERT_TRUE(acked);
  EXPECT_EQ(acked->status, 200);
  // Read as soon as the reply is in, without waiting: the log line has to be written before the
  // acknowledgement is answered.
  EXPECT_NE(ReadFile(acks).find(R"("job_token":"sim-escpos-1001","success":true)"),
            std::string::npos);

  ASSERT_TRUE(sim.Signal(SIGTERM));
  // An exit status of 0 shows that the program handled the signal and ended by itself.
  EXPECT_EQ(sim.Finish(), 0);
}

}  // namespace
}  // namespace tarnwick::storesim
