// Decoding of the poll reply, driven through fetchJobs so the error text is checked as the
// poller reports it.
#include <gtest/gtest.h>

#include "base/stop.h"
#include "poller/protocol.h"
#include "poller/testing.h"

namespace tarnwick::poller {
namespace {

// Plays the store: whatever FetchJobs sends is answered with status 200 and this body, so a failed
// result comes from the body and not from the HTTP status.
Result<PollResponse> DecodeReply(const std::string& body) {
  testing::FakeClient client([body](StopToken, const http::Request&) {
    return Result<http::Response>(http::Response{200, body});
  });
  return FetchJobs(client, {}, testing::PairedSettings());
}

TEST(PollResponseDecode, FullReply) {
  // Besides well-formed members this holds an unknown one, which is skipped, and a second job with
  // an upper-case key and two nulls.
  auto reply = DecodeReply(R"({
    "printer_id": 3, "printer_name": "Front <Desk>", "polling_interval_sec": 10,
    "server_time_utc": "2026-12-20T06:00:00Z", "unknown": {"x": [1, 2]},
    "jobs": [{
      "job_token": "tok-1", "order_id": 77, "order_number": "1001", "locale": "en",
      "paper_size": "80mm", "paper_width_mm": 80, "paper_height_mm": 0, "margin_mm": 2,
      "copies": 1, "codepage": "cp858", "render_mode": "raw", "escpos_base64": "G0A=",
      "preview_lines": ["a", null, "c"],
      "print_ir": {"paper_size": "a4", "copies": [{"copy_index": 1, "ops": [{"op": "text", "text": "hi"}]}]}
    }, {"JOB_TOKEN": "tok-2", "print_ir": null, "preview_lines": null}]
  })");
  ASSERT_TRUE(reply) << reply.error().message;
  EXPECT_EQ(reply->printer_id, 3);
  EXPECT_EQ(reply->printer_name, "Front <Desk>");
  EXPECT_EQ(reply->polling_interval_sec, 10);
  ASSERT_EQ(reply->jobs.size(), 2u);
  ASSERT_EQ(reply->jobs[0].kind, PolledJob::Kind::Sound);
  const AgentJob& j = reply->jobs[0].job;
  EXPECT_EQ(j.job_token, "tok-1");
  EXPECT_EQ(j.order_id, 77);
  EXPECT_EQ(j.codepage, "cp858");
  EXPECT_EQ(j.esc_pos_base64, "G0A=");
  // The null in the middle keeps its place as an empty string, so the lines after it do not move
  // up.
  EXPECT_EQ(j.preview_lines, (std::vector<std::string>{"a", "", "c"}));
  ASSERT_TRUE(j.print_ir.has_value());
  EXPECT_EQ(j.print_ir->paper_size, "a4");
  ASSERT_EQ(j.print_ir->copies.size(), 1u);
  EXPECT_EQ(j.print_ir->copies[0].ops[0].text, "hi");
  EXPECT_EQ(reply->jobs[1].job.job_token, "tok-2");  // keys match without regard to case
  // A null print_ir leaves the optional empty, while an empty object fills it, as the next test
  // shows.
  EXPECT_FALSE(reply->jobs[1].job.print_ir.has_value());
  EXPECT_TRUE(reply->jobs[1].job.preview_lines.empty());
}

TEST(PollResponseDecode, EmptyOrNullJobsIsAGoodPollWithoutJobs) {
  // The bare null body leaves the envelope at its zero values and returns before `jobs` is looked
  // up.
  for (const char* body : {R"({"printer_name":"P"})", R"({"printer_name":"P","jobs":null})",
                           R"({"printer_name":"P","jobs":[]})", "null"}) {
    SCOPED_TRACE(body);
    auto reply = DecodeReply(body);
    ASSERT_TRUE(reply) << reply.error().message;
    EXPECT_TRUE(reply->jobs.empty());
  }
  // DocumentItems finds no copies here and counts 0, so the job goes on to the normal decoding.
  auto empty_ir = DecodeReply(R"({"jobs":[{"job_token":"t","print_ir":{}}]})");
  ASSERT_TRUE(empty_ir);
  EXPECT_TRUE(empty_ir->jobs[0].job.print_ir.has_value());  // present, without copies
}

TEST(PollResponseDecode, AMalformedEnvelopeFailsThePoll) {
  // The first bodies parse but have a member of the wrong type, a `jobs` that is no array (JOBS is
  // matched too) or an array as the envelope. The last three do not parse; an empty body is among
  // them, unlike the text null, which is a good reply.
  const char* bodies[] = {
      R"({"printer_id":"3"})",
      R"({"polling_interval_sec":5.5})",
      R"({"printer_name":7})",
      R"({"jobs":{}})",
      R"({"JOBS":"none"})",
      R"([{"jobs":[]}])",
      "<html><body>Site under maintenance</body></html>",
      R"({"jobs":[]} trailing)",
      "",
  };
  for (const char* body : bodies) {
    SCOPED_TRACE(body);
    auto reply = DecodeReply(body);
    ASSERT_FALSE(reply);
    // DecodePollReply hands on the decoder's error unchanged, so this prefix shows the error as it
    // leaves FetchJobs.
    EXPECT_TRUE(reply.error().message.starts_with("invalid poll JSON: ")) << reply.error().message;
  }
}

// Each element is judged on its own: the reply decodes, and the sound jobs keep their order.
TEST(PollResponseDecode, EachJobIsDecodedOnItsOwn) {
  using Kind = PolledJob::Kind;
  // In row "c" the order_number is a number, so the order probe fails and the order stays empty
  // while the token is kept. In row "e" copies is 2^64, which no 64-bit integer holds.
  struct Case {
    const char* element;
    Kind kind;
    std::string token;  // as far as it was readable
    std::string order;
    // Compared as a prefix, so the empty text of the sound row matches anything.
    std::string error;  // how the error starts
  } cases[] = {
      {R"({"job_token":"ok","order_number":"1"})", Kind::Sound, "ok", "1", ""},
      {R"({"job_token":"a","order_id":"77","order_number":"2"})", Kind::Invalid, "a", "2",
       R"(invalid job: json: cannot decode string into field "order_id" of type integer)"},
      {R"({"Job_Token":"b","paper_width_mm":80.5})", Kind::Invalid, "b", "",
       "invalid job: json: cannot decode number 80.5"},
      {R"({"job_token":"c","preview_lines":"one line","order_number":3})", Kind::Invalid, "c", "",
       "invalid job: json: cannot decode string into field \"preview_lines\""},
      {R"({"job_token":"d","print_ir":{"copies":[{"ops":[{"op":"text","bold":"yes"}]}]}})",
       Kind::Invalid, "d", "", "invalid job: "},
      {R"({"job_token":"e","copies":18446744073709551616})", Kind::Invalid, "e", "",
       "invalid job: "},
      {R"({"order_number":"4"})", Kind::Unacknowledgeable, "", "4", "job_token is missing"},
      {R"({"job_token":null,"order_number":"5"})", Kind::Unacknowledgeable, "", "5",
       "job_token is missing"},
      {R"({"job_token":"","order_number":"6"})", Kind::Unacknowledgeable, "", "6",
       "job_token is empty"},
      {R"({"job_token":42,"order_id":"x"})", Kind::Unacknowledgeable, "", "",
       "job_token is not text"},
      {R"("a job")", Kind::Unacknowledgeable, "", "", "not an object"},
      {R"([{"job_token":"in an array"}])", Kind::Unacknowledgeable, "", "", "not an object"},
  };
  std::string body = R"({"printer_name":"P","jobs":[)";
  // Each element gets a trailing comma, which is valid only because the "last" job follows. That
  // job also shows that decoding goes on after the malformed ones.
  for (const auto& c : cases) body += std::string(c.element) + ",";
  body += R"({"job_token":"last"}]})";

  auto reply = DecodeReply(body);
  ASSERT_TRUE(reply) << reply.error().message;
  EXPECT_EQ(reply->printer_name, "P");
  // Each element gives exactly one entry, malformed or not: 12 cases and the last job make 13. The
  // loop below relies on this to pair cases and results by index.
  ASSERT_EQ(reply->jobs.size(), std::size(cases) + 1);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const PolledJob& got = reply->jobs[i];
    SCOPED_TRACE(c.element);
    EXPECT_EQ(got.kind, c.kind);
    EXPECT_EQ(got.job.job_token, c.token);
    EXPECT_EQ(got.job.order_number, c.order);
    EXPECT_TRUE(got.error.starts_with(c.error)) << got.error;
    if (c.kind == Kind::Unacknowledgeable) {
      // The excerpt is taken from the parsed element written out again, not from the store's own
      // bytes, so the expected text takes the same route. These elements are far shorter than 512
      // bytes and stay uncut.
      EXPECT_EQ(got.excerpt, json::Dump(*json::Parse(c.element)));
      // 0 is the field's default, so another value shows that the hash was stored.
      EXPECT_NE(got.fingerprint, 0u);
    }
  }
  EXPECT_EQ(reply->jobs.back().job.job_token, "last");
  EXPECT_EQ(reply->jobs.back().kind, Kind::Sound);
}

// A document of too many operations is refused before its records are built; one at the limit
// decodes.
TEST(PollResponseDecode, DocumentsOfTooManyOperationsAreInvalidJobs) {
  // One job with one copy of `ops` empty operations, the shortest body that reaches a given count.
  const auto job_with_ops = [](std::size_t ops) {
    std::string body = R"({"jobs":[{"job_token":"big","print_ir":{"copies":[{"ops":[)";
    for (std::size_t i = 0; i < ops; ++i) body += i == 0 ? "{}" : ",{}";
    return body + "]}]}}]}";
  };
  // 1 copy and 100000 operations make 100001, the first count over the limit.
  auto over = DecodeReply(job_with_ops(kMaxDocumentItems));  // one copy + the operations
  // Only the job is refused; the reply itself still decodes.
  ASSERT_TRUE(over) << over.error().message;
  EXPECT_EQ(over->jobs[0].kind, PolledJob::Kind::Invalid);
  EXPECT_EQ(over->jobs[0].error,
            "invalid job: document too large: 100001 copies and operations (at most 100000)");
  // The record was never decoded, so this token comes from the separate probe.
  EXPECT_EQ(over->jobs[0].job.job_token, "big");

  // 1 copy and 99999 operations make exactly 100000, which passes because the check is for more
  // than the limit.
  auto at_limit = DecodeReply(job_with_ops(kMaxDocumentItems - 1));
  ASSERT_TRUE(at_limit) << at_limit.error().message;
  EXPECT_EQ(at_limit->jobs[0].kind, PolledJob::Kind::Sound);
  EXPECT_EQ(at_limit->jobs[0].job.print_ir->copies[0].ops.size(), kMaxDocumentItems - 1);
}

// The store's text in messages is cut; the token of an invalid job is kept whole, as the
// acknowledgement needs it.
TEST(PollResponseDecode, StoreTextInMessagesIsCut) {
  // 1 MiB, far beyond the 512 bytes kept of quoted text.
  const std::string huge(1 << 20, 'z');
  // The first job is invalid through its order_id, the second has no token, so both the kept token
  // and the cut excerpt are covered.
  auto reply = DecodeReply(R"({"jobs":[{"job_token":")" + huge + R"(","order_id":"1"},)" +
                           R"({"order_number":")" + huge + R"("}]})");
  ASSERT_TRUE(reply) << reply.error().message;
  ASSERT_EQ(reply->jobs.size(), 2u);
  EXPECT_EQ(reply->jobs[0].job.job_token, huge);
  // The bound is above 512 because the prefix and the cut marker come on top of the quoted bytes.
  EXPECT_LT(reply->jobs[0].error.size(), 1024u);
  EXPECT_LT(reply->jobs[1].excerpt.size(), 1024u);
  // The marker gives the element's full length, not the bytes dropped. The key, its quotes, the
  // brace and the colon before the value take 17 bytes and the closing quote and brace 2, hence 19
  // more than the value.
  EXPECT_TRUE(reply->jobs[1].excerpt.ends_with(" ... [cut: " + std::to_string(huge.size() + 19) +
                                               " bytes]"))
      << reply->jobs[1].excerpt.substr(reply->jobs[1].excerpt.size() - 40);

  // A decoder message that quotes the input is cut too.
  auto bad = DecodeReply(R"({"printer_name":")" + huge);
  // The string is never closed, so this fails in the parser, before any job is looked at.
  ASSERT_FALSE(bad);
  EXPECT_LT(bad.error().message.size(), 1024u);
}

}  // namespace
}  // namespace tarnwick::poller
