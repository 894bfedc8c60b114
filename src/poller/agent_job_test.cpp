// Decoding of the poll reply, driven through fetchJobs so the error text is checked as the
// poller reports it.
#include <gtest/gtest.h>

#include "poller/protocol.h"
#include "poller/testing.h"

namespace tarnwick::poller {
namespace {

Result<PollResponse> decodeReply(std::string body) {
  testing::FakeClient client([body](std::stop_token, const http::Request&) {
    return Result<http::Response>(http::Response{200, body});
  });
  return fetchJobs(client, {}, testing::PairedSettings());
}

TEST(PollResponseDecode, FullReply) {
  auto reply = decodeReply(R"({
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
  EXPECT_EQ(reply->PrinterID, 3);
  EXPECT_EQ(reply->PrinterName, "Front <Desk>");
  EXPECT_EQ(reply->PollingIntervalSec, 10);
  ASSERT_EQ(reply->Jobs.size(), 2u);
  const AgentJob& j = reply->Jobs[0];
  EXPECT_EQ(j.JobToken, "tok-1");
  EXPECT_EQ(j.OrderID, 77);
  EXPECT_EQ(j.Codepage, "cp858");
  EXPECT_EQ(j.EscPosBase64, "G0A=");
  EXPECT_EQ(j.PreviewLines, (std::vector<std::string>{"a", "", "c"}));
  ASSERT_TRUE(j.PrintIR.has_value());
  EXPECT_EQ(j.PrintIR->PaperSize, "a4");
  ASSERT_EQ(j.PrintIR->Copies.size(), 1u);
  EXPECT_EQ(j.PrintIR->Copies[0].Ops[0].Text, "hi");
  EXPECT_EQ(reply->Jobs[1].JobToken, "tok-2");  // keys match without regard to case
  EXPECT_FALSE(reply->Jobs[1].PrintIR.has_value());
  EXPECT_TRUE(reply->Jobs[1].PreviewLines.empty());
}

TEST(PollResponseDecode, EmptyOrNullJobsIsAGoodPollWithoutJobs) {
  for (const char* body : {R"({"printer_name":"P"})", R"({"printer_name":"P","jobs":null})",
                           R"({"printer_name":"P","jobs":[]})", "null"}) {
    SCOPED_TRACE(body);
    auto reply = decodeReply(body);
    ASSERT_TRUE(reply) << reply.error().message;
    EXPECT_TRUE(reply->Jobs.empty());
  }
  auto empty_ir = decodeReply(R"({"jobs":[{"print_ir":{}}]})");
  ASSERT_TRUE(empty_ir);
  EXPECT_TRUE(empty_ir->Jobs[0].PrintIR.has_value());  // present, without copies
}

TEST(PollResponseDecode, OneWrongTypeAnywhereFailsTheWholePoll) {
  const char* bodies[] = {
      R"({"printer_id":"3"})",
      R"({"polling_interval_sec":5.5})",
      R"({"printer_name":7})",
      R"({"jobs":{}})",
      R"({"jobs":[{"job_token":"ok"},{"order_id":"77"}]})",
      R"({"jobs":[{"paper_width_mm":80.5}]})",
      R"({"jobs":[{"preview_lines":"one line"}]})",
      R"({"jobs":[{"preview_lines":[1]}]})",
      R"({"jobs":[{"print_ir":"{}"}]})",
      R"({"jobs":[{"print_ir":{"copies":[{"ops":[{"op":"text","bold":"yes"}]}]}}]})",
      R"({"jobs":[{"copies":18446744073709551616}]})",
      R"([{"jobs":[]}])",
      "<html><body>Site under maintenance</body></html>",
      R"({"jobs":[]} trailing)",
      "",
  };
  for (const char* body : bodies) {
    SCOPED_TRACE(body);
    auto reply = decodeReply(body);
    ASSERT_FALSE(reply);
    EXPECT_TRUE(reply.error().message.starts_with("invalid poll JSON: ")) << reply.error().message;
  }
}

}  // namespace
}  // namespace tarnwick::poller
