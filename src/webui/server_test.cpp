// The router and its handlers against the real HTTP host: routes, status, printers, scan, test
// print, prints and previews, the host and origin guard, quit and poll-now.
#include "webui/server.h"

#include <gtest/gtest.h>

#include "base/stop.h"
#include "webui/server_testing.h"

namespace tarnwick::webui {
namespace {

using poller::testing::ForwardingSpooler;
using server_testing::KeyHeaderLine;
using server_testing::RawExchange;
using server_testing::Reply;
using server_testing::ServerTest;
using Clock = std::chrono::steady_clock;

// Sends requests over real sockets to the running host and compares status, headers and body with
// exact expected values. Send adds the fixture's page key to each request; traffic that needs
// exact bytes or timing, such as two Host headers or a chunked body, goes through RawExchange. The
// fixture's fakes run on the server's request threads, so a test sets or reads their shared fields
// under mu_ and gives the lock up before it sends, because the handlers' callbacks take the same
// lock. A few tests without the fixture check path parsing, listen addresses and binding directly.
TEST_F(ServerTest, RoutesMethodsAndReplyForms) {
  enum Form { Page, Icon, JSON, Text };
  struct Case {
    std::string method, path;
    int status;
    Form form;
    std::string text;  // Text: the exact body
  } cases[] = {
      {"GET", "/", 200, Page, ""},
      {"POST", "/", 200, Page, ""},
      {"HEAD", "/", 200, Page, ""},
      {"DELETE", "/", 200, Page, ""},
      {"GET", "/api/status/", 404, Text, "404 page not found\n"},
      {"POST", "/nowhere", 404, Text, "404 page not found\n"},
      {"OPTIONS", "/api/config/x", 404, Text, "404 page not found\n"},
      {"GET", "/icon.png", 200, Icon, ""},
      {"PUT", "/icon.png", 200, Icon, ""},
      {"GET", "/api/status", 200, JSON, ""},
      {"HEAD", "/api/status", 405, Text, ""},
      {"POST", "/api/status", 405, Text, "method not allowed\n"},
      {"POST", "/api/printers", 405, Text, "method not allowed\n"},
      // Methods no route takes, whether cpp-httplib knows them or not.
      {"get", "/api/status", 405, Text, "method not allowed\n"},
      {"PROPFIND", "/", 405, Text, "method not allowed\n"},
      {"TRACE", "/api/status", 405, Text, "method not allowed\n"},
      {"GET", "/api/config", 405, Text, "method not allowed\n"},
      {"PUT", "/api/config", 405, Text, "method not allowed\n"},
      {"GET", "/api/pair", 405, Text, "method not allowed\n"},
      {"GET", "/api/disconnect", 405, Text, "method not allowed\n"},
      {"GET", "/api/test-print", 405, Text, "method not allowed\n"},
      {"GET", "/api/poll-now", 405, Text, "method not allowed\n"},
      {"GET", "/api/quit", 405, Text, "method not allowed\n"},
      {"OPTIONS", "/api/quit", 405, Text, "method not allowed\n"},
      {"PATCH", "/api/scan-lan", 405, Text, "method not allowed\n"},
      {"GET", "/api/scan-lan", 200, JSON, ""},
      {"POST", "/api/scan-lan", 200, JSON, ""},
      {"GET", "/api/printers", 200, JSON, ""},
      {"POST", "/api/poll-now", 200, JSON, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method + " " + c.path);
    const Reply r = Send(c.method, c.path);
    // A CORS header would let a page from another origin read the reply, so its absence is checked
    // for 404 and 405 replies as well as for successes.
    for (const auto& [name, value] : r.headers)
      EXPECT_FALSE(name.starts_with("Access-Control-")) << name;
    EXPECT_EQ(r.status, c.status);
    switch (c.form) {
      case Page:
        EXPECT_EQ(r.Header("Content-Type"), "text/html; charset=utf-8");
        EXPECT_EQ(r.Header("Cache-Control"), "no-store");
        // A HEAD reply keeps the status and headers of the GET but carries no body; the other
        // methods that take this path get the whole page.
        EXPECT_EQ(r.body, c.method == "HEAD" ? "" : std::string(kIndexHTML));
        break;
      case Icon:
        EXPECT_EQ(r.Header("Content-Type"), "image/png");
        EXPECT_EQ(r.Header("Cache-Control"), "public, max-age=86400");
        // This stops the test on a short body, since substr(16, 8) throws when the body has fewer
        // than 16 bytes. 24 is the end of the height field: 8 signature bytes, 8 of chunk length
        // and type, then 4 each for width and height.
        ASSERT_GE(r.body.size(), 24u);
        // The signature holds no NUL byte, so a plain literal is enough. The size check after it
        // starts with NULs and must give its length of 8, or the string would be empty. 0x40 is
        // 64, so the icon is 64 by 64 pixels.
        EXPECT_EQ(r.body.substr(0, 8), "\x89PNG\r\n\x1a\n");
        // IHDR width and height, big-endian, at bytes 16..23.
        EXPECT_EQ(r.body.substr(16, 8), std::string("\0\0\0\x40\0\0\0\x40", 8));
        break;
      case JSON:
        EXPECT_EQ(r.Header("Content-Type"), "application/json; charset=utf-8");
        EXPECT_EQ(r.Header("Cache-Control"), "no-store");
        EXPECT_TRUE(r.body.ends_with("}\n")) << r.body;
        break;
      case Text:
        EXPECT_EQ(r.Header("Content-Type"), "text/plain; charset=utf-8");
        EXPECT_EQ(r.Header("X-Content-Type-Options"), "nosniff");
        // The expected text for HEAD /api/status is empty because a reply to HEAD has no body,
        // though it still has the text headers.
        EXPECT_EQ(r.body, c.text);
        break;
    }
  }
  // The page cases compare the body with kIndexHTML itself and would pass if both were empty; this
  // shows that the constant really holds a page.
  EXPECT_EQ(kIndexHTML.substr(0, 15), "<!DOCTYPE html>");
}

// Compares the whole status reply byte for byte, so field order, escaping and the final newline
// are all fixed. A field added to the reply must be added here too.
TEST_F(ServerTest, StatusBytes) {
  // Starts from the current settings so that the fixture's other values stay. The new URL has <, >
  // and &, the characters whose escaping the expected text checks.
  ASSERT_TRUE(store_->Update([&] {
    config::Config c = store_->Get();
    c.store_url = "https://shop.example/?a=<b>&c";
    return c;
  }()));
  const std::string config_json =
      R"({"store_url":"https://shop.example/?a=\u003cb\u003e\u0026c","has_token":true,)"
      R"("device_uid":"agent-test-0001","output_mode":"lan_9100","lan_host":"192.168.1.50",)"
      R"("lan_port":9100,"windows_printer_name":"Kitchen","poll_interval_sec":5,)"
      R"("autostart":false,"ui_lang":"en"})";
  using Names = std::optional<std::vector<std::string>>;
  // An absent list and an empty list differ: no value gives null, an empty vector gives []. A
  // listing error also gives null, and the reply is still 200 without the error's text.
  struct Case {
    const char* name;
    Result<Names> printers;
    std::string want_printers;
  } cases[] = {
      {"two queues", Names(std::vector<std::string>{"Kitchen", "Bar"}), R"(["Kitchen","Bar"])"},
      {"lpstat named none", Names(), "null"},
      {"lpstat failed", Names(std::vector<std::string>{}), "[]"},
      {"listing error", Fail("lpstat broke"), "null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      // The inner block ends the lock before Send. If it were still held, the request thread would
      // wait for mu_ in list_printers while this thread waited for the reply.
      std::lock_guard lock(mu_);
      printers_ = c.printers;
    }
    const Reply r = Send("GET", "/api/status");
    EXPECT_EQ(r.status, 200);
    // Taken after the reply, yet comparable with it, because this test never starts the poll loop
    // and so nothing changes the poller's state in between.
    const std::string status_json = json::Encode(poller_->Snapshot());
    EXPECT_EQ(r.body, std::string(R"({"config":)")
                          .append(config_json)
                          .append(R"(,"platform":")")
                          .append(platform::OSName())
                          .append(R"(","status":)")
                          .append(status_json)
                          .append(R"(,"system_printers":)")
                          .append(c.want_printers)
                          .append(R"(,"version":")")
                          .append(kAgentVersion)
                          .append("\"}\n"));
    // The exact comparison already implies this, but the check on its own keeps the token out even
    // if the expected text is edited later.
    EXPECT_EQ(r.body.find("secret-token-42"), std::string::npos);
  }
}

// Unlike the status reply, this one reports a listing error: the list becomes [] and the message
// goes into a warning field, still with status 200. A listing without a value stays null and has
// no warning.
TEST_F(ServerTest, PrinterList) {
  using Names = std::optional<std::vector<std::string>>;
  struct Case {
    const char* name;
    Result<Names> printers;
    std::string want;
  } cases[] = {
      {"queues", Names(std::vector<std::string>{"Kitchen"}), "{\"printers\":[\"Kitchen\"]}\n"},
      {"none named", Names(), "{\"printers\":null}\n"},
      {"failure", Fail("lpstat: broken <pipe>"),
       "{\"printers\":[],\"warning\":\"lpstat: broken \\u003cpipe\\u003e\"}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::lock_guard lock(mu_);
      printers_ = c.printers;
    }
    const Reply r = Send("GET", "/api/printers");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, c.want);
  }
}

// A port that is missing, not wholly a number or outside 1 to 65535 falls back to 9100 instead of
// failing the request. So "51x" is not read as 51, and 65536 gives 9100 while 65535 is kept.
TEST_F(ServerTest, ScanPortAndDeadline) {
  struct Case {
    std::string query;
    std::int64_t port;
  } cases[] = {
      {"", 9100},
      {"?port=", 9100},
      {"?port=0", 9100},
      {"?port=65536", 9100},
      {"?port=abc", 9100},
      {"?port=51x", 9100},
      {"?port=-1", 9100},
      {"?port=515", 515},
      {"?port=65535", 65535},
      {"?port=1", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    {
      // Emptied for each case, so that the count of one below means this request started exactly
      // one scan.
      std::lock_guard lock(mu_);
      scans_.clear();
    }
    const Reply r = Send("GET", "/api/scan-lan" + c.query);
    EXPECT_EQ(r.status, 200);
    const std::string p = std::to_string(c.port);
    // The address and the latency of 3 come from the fake's single printer; the port appears
    // twice, once as the port scanned and once as the port the fake was given.
    EXPECT_EQ(r.body, std::string("{\"port\":")
                          .append(p)
                          .append(",\"printers\":[{\"ip\":\"192.168.1.20\",\"port\":")
                          .append(p)
                          .append(",\"latency_ms\":3}]}\n"));
    std::lock_guard lock(mu_);
    ASSERT_EQ(scans_.size(), 1u);
    EXPECT_EQ(scans_[0].port, c.port);
    // The fake records the time left when it is called, which is a little less than the full
    // allowance. The upper bound therefore takes kScanDeadline itself, and the lower bound only
    // rules out a deadline that is far too short or already past.
    EXPECT_GT(scans_[0].left, std::chrono::seconds(5));
    EXPECT_LE(scans_[0].left, kScanDeadline);
  }
}

TEST_F(ServerTest, TestPrint) {
  Reply r = Send("POST", "/api/test-print");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "{\"ok\":true}\n");
  // An ok reply alone would not prove that anything was printed; the fake printer must have
  // received exactly one write.
  EXPECT_EQ(printer_.Writes().size(), 1u);

  {
    std::lock_guard lock(mu_);
    output_error_ = "connect 192.168.1.50:9100 failed: refused";
  }
  // With output_error_ set, the fixture's factory fails before there is a spooler, so this covers
  // an output that can't be opened. The factory's message must reach the reply unchanged.
  r = Send("POST", "/api/test-print");
  EXPECT_EQ(r.status, 400);
  const json::Value failed = json::Parse(r.body).value();
  EXPECT_EQ(failed["error"], "connect 192.168.1.50:9100 failed: refused");
  // What the test print's activity entry says it is about.
  EXPECT_EQ(failed["code"], "test_failed");
  // The failed print has just added the newest activity entry, at the front of the list, and the
  // reply must carry the same params as that entry.
  EXPECT_EQ(failed["params"], poller_->Snapshot().recent_activity.front().params);
  EXPECT_EQ(failed["params"]["output"], "lan_9100");
}

// PNG width, big-endian in the IHDR chunk.
std::uint32_t PngWidth(std::string_view png) {
  // Fewer than 24 bytes cannot hold the size fields. The 0 returned then matches no expected
  // width, so the caller's check fails instead of reading past the end.
  if (png.size() < 24) return 0;
  std::uint32_t w = 0;
  // Each step shifts the earlier bytes up and adds the next: 00 00 01 80 gives 1, then 256 + 128 =
  // 384. Without the cast, 0x80 would be negative where char is signed, and its sign bits would
  // turn the result into 4294967168.
  for (int i = 16; i < 20; ++i) w = (w << 8) | static_cast<unsigned char>(png[i]);
  return w;
}

// The kept prints through the API: listed newest first, a receipt drawn at its paper's width, a
// driver print's PDF exactly as the driver took it, and the errors in plain text.
TEST_F(ServerTest, PrintsAndTheirPreviews) {
  // Before anything is printed the list is an empty array, not null.
  EXPECT_EQ(Send("GET", "/api/prints").body, "{\"prints\":[]}\n");

  // The three prints must be made in this order, since the ids 1, 2 and 3 and the index into the
  // printer's writes below depend on it.
  ASSERT_EQ(Send("POST", "/api/test-print").status, 200);  // 1: the raw test ticket
  poller::AgentJob job;
  job.job_token = "job-58";
  job.order_number = "1001";
  job.paper_width_mm = 58;
  job.preview_lines = {"Order #1001", "1 x Tea"};
  StopSource run;
  // Whatever ProcessJob asks of the store gets a plain 200 with an empty body, so the job's
  // outcome rests on the printing alone.
  client_->SetHandler([](StopToken, const http::Request&) -> Result<http::Response> {
    return http::Response{200, ""};
  });
  // The job is handed to the poller directly, without the poll loop. Its spooler forwards to
  // printer_, so its bytes become the second write there, after the test ticket.
  ASSERT_EQ(poller_->ProcessJob(run.get_token(), std::make_unique<ForwardingSpooler>(printer_),
                                store_->Get(), job),
            poller::JobOutcome::Printed);  // 2: a store job on 58 mm paper
  {
    // From here on the factory hands out the document spooler, so the next test print goes to
    // driver_printer_ and adds nothing to printer_.
    std::lock_guard lock(mu_);
    driver_ = true;
  }
  ASSERT_EQ(Send("POST", "/api/test-print").status, 200);  // 3: the driver test page

  const Reply list = Send("GET", "/api/prints");
  EXPECT_EQ(list.Header("Cache-Control"), "no-store");
  const json::Value prints = BodyJson(list)["prints"];
  ASSERT_EQ(prints.size(), 3u);
  EXPECT_EQ(prints[0]["id"], 3);
  EXPECT_EQ(prints[0]["kind"], "pdf");
  EXPECT_EQ(prints[0]["output"], "Driver (Kitchen)");
  const std::string driver_pdf = "%PDF-fake Tarnwick Local Driver Test";  // the driver took
  EXPECT_EQ(prints[0]["bytes"], driver_pdf.size());
  // The time is copied from the reply because the test can't predict it; every other value is
  // fixed. Comparing the whole record also catches an extra field. Writes()[1] is this job's
  // payload, as index 0 is the test ticket.
  EXPECT_EQ(prints[1].dump(),
            json::Value::parse(R"({"id":2,"time_utc":)" + prints[1]["time_utc"].dump() +
                               R"(,"job_token":"job-58","order_number":"1001",)"
                               R"("output":"tcp://192.168.1.50:9100",)"
                               R"("kind":"escpos","bytes":)" +
                               std::to_string(printer_.Writes()[1].payload.size()) + "}")
                .dump());
  // The oldest print is the test ticket: it belongs to no store job, so its token is empty, and
  // TEST stands in the order number.
  EXPECT_EQ(prints[2]["job_token"], "");
  EXPECT_EQ(prints[2]["order_number"], "TEST");
  EXPECT_TRUE(prints[2]["time_utc"].get<std::string>().ends_with("Z"));

  // The activity names each print by its id.
  const json::Value activity = BodyJson(Send("GET", "/api/status"))["status"]["recent_activity"];
  ASSERT_EQ(activity.size(), 3u);
  EXPECT_EQ(activity[0]["print_id"], 3);
  EXPECT_EQ(activity[1]["print_id"], 2);
  EXPECT_EQ(activity[2]["print_id"], 1);

  // Print 1, the test ticket, is drawn 576 pixels wide, and print 2, the job given 58 mm paper,
  // 384.
  for (const auto& [id, width] : {std::pair{1, 576u}, {2, 384u}}) {
    SCOPED_TRACE(id);
    const std::string path = "/api/prints/" + std::to_string(id) + "/preview";
    const Reply png = Send("GET", path);
    EXPECT_EQ(png.status, 200);
    EXPECT_EQ(png.Header("Content-Type"), "image/png");
    EXPECT_EQ(png.Header("Cache-Control"), "no-store");
    EXPECT_EQ(png.Header("X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(png.body.substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(PngWidth(png.body), width);
    EXPECT_EQ(Send("GET", path).body, png.body);  // the kept picture the second time
  }
  const Reply pdf = Send("GET", "/api/prints/3/preview");
  EXPECT_EQ(pdf.status, 200);
  EXPECT_EQ(pdf.Header("Content-Type"), "application/pdf");
  EXPECT_EQ(pdf.Header("X-Content-Type-Options"), "nosniff");
  // Only print 3 used the driver output, so exactly one document is expected there.
  ASSERT_EQ(driver_printer_.Docs().size(), 1u);
  EXPECT_EQ(pdf.body, driver_pdf) << "the preview is not the PDF the driver took";

  // Two kinds of 404 are told apart. A path with exactly one non-empty part before /preview
  // reaches the preview route and gets "print not found", even for -1, 1x or a number too large to
  // hold. Any other shape gets the router's own text. Print 1 exists, so the 405 cases are about
  // the method alone.
  struct Case {
    std::string method, path;
    int status;
    std::string body;
  } cases[] = {
      {"GET", "/api/prints/4/preview", 404, "print not found\n"},
      {"GET", "/api/prints/0/preview", 404, "print not found\n"},
      {"GET", "/api/prints/-1/preview", 404, "print not found\n"},
      {"GET", "/api/prints/1x/preview", 404, "print not found\n"},
      {"GET", "/api/prints/99999999999999999999/preview", 404, "print not found\n"},
      {"GET", "/api/prints//preview", 404, "404 page not found\n"},
      {"GET", "/api/prints/1/preview/", 404, "404 page not found\n"},
      {"GET", "/api/prints/1/2/preview", 404, "404 page not found\n"},
      {"GET", "/api/prints/", 404, "404 page not found\n"},
      {"POST", "/api/prints/1/preview", 405, "method not allowed\n"},
      {"HEAD", "/api/prints/1/preview", 405, ""},
      {"POST", "/api/prints", 405, "method not allowed\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method + " " + c.path);
    const Reply r = Send(c.method, c.path);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.Header("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(r.body, c.body);
  }
}

// An id is made of decimal digits only, above zero and within a signed 64-bit number. Leading
// zeros are accepted, so 007 is 7, while a plus sign or a decimal point is refused.
// 9223372036854775808 is one more than the largest value that fits.
TEST(PreviewPaths, IDs) {
  EXPECT_EQ(PreviewID("/api/prints/17/preview"), 17);
  EXPECT_EQ(PreviewID("/api/prints/007/preview"), 7);
  for (const char* path : {"/api/prints/0/preview", "/api/prints/+1/preview",
                           "/api/prints/1.0/preview", "/api/prints/9223372036854775808/preview",
                           "/api/prints/1/previews", "/api/print/1/preview"}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(PreviewID(path).has_value());
  }
  // This looks only at the shape of the path, not at whether the id is a number. That is why x
  // passes here and can be answered with "print not found", while an empty or a split id can't.
  EXPECT_TRUE(IsPreviewPath("/api/prints/x/preview"));
  EXPECT_FALSE(IsPreviewPath("/api/prints//preview"));
  EXPECT_FALSE(IsPreviewPath("/api/prints/a/b/preview"));
}

TEST_F(ServerTest, QuitRepliesBeforeTheCallbackRuns) {
  // Without a callback the reply is the same and nothing else happens.
  EXPECT_EQ(Send("POST", "/api/quit").body, "{\"ok\":true}\n");

  std::mutex mu;
  std::condition_variable cv;
  bool quit = false;
  Clock::time_point quit_at;
  // The callback runs on another thread, so the flag and the time are written under mu and read
  // below under the same lock.
  server_->SetOnQuit([&] {
    std::lock_guard lock(mu);
    quit = true;
    quit_at = Clock::now();
    cv.notify_all();
  });
  // Taken before the request goes out, so the span up to the callback includes the request itself
  // and can't be shorter than the delay.
  const auto asked = Clock::now();
  const Reply r = Send("POST", "/api/quit");
  const auto replied = Clock::now();
  EXPECT_EQ(r.body, "{\"ok\":true}\n");
  // The lock is held from this check into the wait, which releases it while it sleeps. The
  // predicate covers a callback that finished before the wait began.
  std::unique_lock lock(mu);
  EXPECT_FALSE(quit) << "the callback ran before the reply arrived";
  ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(5), [&] { return quit; }));
  EXPECT_GE(quit_at - asked, kQuitDelay);
  EXPECT_GT(quit_at, replied);
}

TEST_F(ServerTest, HostAndOriginGuard) {
  // Atomic because the callback would run on a thread other than the test's.
  std::atomic<int> quits = 0;
  server_->SetOnQuit([&] { ++quits; });
  // The system chose the port when the fixture bound port 0, so the Host and Origin values have to
  // be built at run time.
  const std::string here = "127.0.0.1:" + std::to_string(port_);
  // Send adds the right key in each case, so a 403 here is due to the Host, Origin or
  // Sec-Fetch-Site header alone. "null" is the literal text browsers send for an opaque origin,
  // and it must not count as a missing one.
  struct Case {
    const char* name;
    httplib::Headers headers;
    int status;
    std::string body;
  } cases[] = {
      {"own host", {{"Host", here}}, 200, "{\"ok\":true}\n"},
      {"localhost", {{"Host", "localhost:" + std::to_string(port_)}}, 200, "{\"ok\":true}\n"},
      {"same origin", {{"Host", here}, {"Origin", "http://" + here}}, 200, "{\"ok\":true}\n"},
      {"rebound name",
       {{"Host", "evil.example:" + std::to_string(port_)}},
       403,
       "forbidden host\n"},
      {"other site",
       {{"Host", here}, {"Origin", "http://evil.example"}},
       403,
       "forbidden origin\n"},
      {"opaque origin", {{"Host", here}, {"Origin", "null"}}, 403, "forbidden origin\n"},
      {"from another site, no Origin",
       {{"Host", here}, {"Sec-Fetch-Site", "cross-site"}},
       403,
       "forbidden origin\n"},
      {"page's own fetch",
       {{"Host", here}, {"Sec-Fetch-Site", "same-origin"}},
       200,
       "{\"ok\":true}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Reply r = Send("POST", "/api/poll-now", "", c.headers);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.body, c.body);
    for (const auto& [name, value] : r.headers)
      EXPECT_FALSE(name.starts_with("Access-Control-")) << name;
  }

  // An <img> on another site: a GET with fetch metadata but no Origin starts no scan. Two Host
  // headers are refused before either is believed.
  const std::string scan =
      RawExchange(port_, "GET /api/scan-lan HTTP/1.1\r\nHost: " + here + "\r\n" + KeyHeaderLine() +
                             "Sec-Fetch-Site: cross-site\r\n\r\n");
  // The Host and the key are both right, which leaves Sec-Fetch-Site as the sole reason for the
  // refusal.
  EXPECT_TRUE(scan.starts_with("HTTP/1.1 403")) << scan;
  const std::string hosts = RawExchange(
      port_, "GET /api/status HTTP/1.1\r\nHost: " + here + "\r\nHost: evil.example\r\n\r\n");
  // This request has no key, yet the answer is about the Host headers. The first Host is a valid
  // one, so a server that looked at just one of the two could have let it pass.
  EXPECT_TRUE(hosts.starts_with("HTTP/1.1 400")) << hosts;
  EXPECT_TRUE(hosts.ends_with("\r\n\r\nduplicate Host header\n")) << hosts;
  {
    // Neither raw GET may have reached the fake scan, whatever its reply said.
    std::lock_guard lock(mu_);
    EXPECT_TRUE(scans_.empty());
  }

  // A refused request's body is never read; it must not be served as a request of its own. The
  // body follows the refusal, so it is still on the socket, not in the server's read buffer.
  const std::string inner = "POST /api/quit HTTP/1.1\r\nHost: " + here + "\r\n" + KeyHeaderLine() +
                            "Content-Length: 0\r\n\r\n";
  // The announced length is exactly that of the inner request, which has a valid Host and key of
  // its own. A server that kept the connection open and read on would therefore accept it as a
  // quit.
  const std::string outer = "POST /api/poll-now HTTP/1.1\r\nHost: " + here +
                            "\r\nOrigin: http://evil.example\r\nContent-Type: text/plain\r\n"
                            "Content-Length: " +
                            std::to_string(inner.size()) + "\r\n\r\n";
  // The inner request is held back until the refusal has arrived in full; RawExchange then sends
  // it and reads until the connection closes.
  const std::string got = RawExchange(port_, {outer, inner}, "forbidden origin\n");
  EXPECT_TRUE(got.starts_with("HTTP/1.1 403")) << got;
  // A second reply on this connection would show that the inner request was served. The counter
  // below is needed too, as a quit takes effect only after its delay and perhaps without its reply
  // being seen.
  EXPECT_EQ(got.find("HTTP/1.1 200"), std::string::npos) << got;
  std::this_thread::sleep_for(kQuitDelay * 2);  // a smuggled quit would have run by now
  EXPECT_EQ(quits.load(), 0);
}

// A POST that states no length must be answered at once with an empty body, not refused or left
// waiting for bytes. Connection: close makes the server hang up, which ends RawExchange's read.
TEST_F(ServerTest, PostWithoutContentLengthHasAnEmptyBody) {
  const std::string here = "127.0.0.1:" + std::to_string(port_);
  const std::string got =
      RawExchange(port_, "POST /api/poll-now HTTP/1.1\r\nHost: " + here + "\r\n" + KeyHeaderLine() +
                             "Connection: close\r\n\r\n");
  EXPECT_TRUE(got.starts_with("HTTP/1.1 200")) << got;
  EXPECT_TRUE(got.ends_with("\r\n\r\n{\"ok\":true}\n")) << got;
  const std::string saved = RawExchange(
      port_, "POST /api/config HTTP/1.1\r\nHost: " + here + "\r\n" + KeyHeaderLine() +
                 "Transfer-Encoding: "
                 "chunked\r\n\r\n5\r\n{\"lan\r\n12\r\n_host\":\"10.2.2.2\"}\r\n0\r\n\r\n");
  EXPECT_TRUE(saved.starts_with("HTTP/1.1 200")) << saved;
  EXPECT_EQ(store_->Get().lan_host, "10.2.2.2");
}

// Poll now and a save cut the poll loop's wait short: the next poll follows at once rather than
// after the retry delay of at least a minute.
TEST_F(ServerTest, PollNowAndSaveWakeThePoller) {
  // An interval of 60 seconds is longer than the 30 seconds each wait below allows, so a poll seen
  // in time can't come from the normal schedule.
  ASSERT_TRUE(store_->Update([&] {
    config::Config c = store_->Get();
    c.poll_interval_sec = 60;
    return c;
  }()));
  StopSource stop;
  std::thread loop([&] { poller_->Run(stop.get_token()); });
  const auto polls = [&] { return client_->RequestsTo("/device/agent/poll").size(); };
  // Looks every 10 ms and returns as soon as the count is reached. The last line counts again, so
  // a poll that arrives right at the deadline is not missed.
  const auto wait_for_polls = [&](std::size_t n) {
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (polls() < n && Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return polls() >= n;
  };
  // The checks in this test do not return early while the loop runs. Leaving with the thread still
  // joinable would end the whole test program.
  EXPECT_TRUE(wait_for_polls(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the loop is waiting again
  EXPECT_EQ(Send("POST", "/api/poll-now").status, 200);
  EXPECT_TRUE(wait_for_polls(2)) << "poll now did not wake the loop";
  // A request is counted before the loop is back in its wait, so this pause makes the save cut a
  // real wait short.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(
      Send("POST", "/api/config", R"({"store_url":"https://shop.example","lan_host":"10.0.0.2"})")
          .status,
      200);
  EXPECT_TRUE(wait_for_polls(3)) << "a save did not wake the loop";
  // The stop is requested before the wake, so the loop finds it as soon as its wait ends. In the
  // other order it could wait once more, and the join would hang for that time.
  stop.request_stop();
  poller_->Wake();
  loop.join();
}

TEST(ListenAddress, ParseAndLoopback) {
  struct Case {
    std::string addr;
    std::string host;  // empty: refused
    int port;
    bool loopback;
  } cases[] = {
      {"127.0.0.1:18321", "127.0.0.1", 18321, true},
      {"127.1.2.3:80", "127.1.2.3", 80, true},
      {"localhost:0", "localhost", 0, true},
      {"[::1]:18321", "::1", 18321, true},
      {"[::ffff:127.0.0.1]:1", "::ffff:127.0.0.1", 1, true},
      {"0.0.0.0:18321", "0.0.0.0", 18321, false},
      {":18321", "0.0.0.0", 18321, false},
      {"192.168.1.5:18321", "192.168.1.5", 18321, false},
      {"[::]:18321", "::", 18321, false},
      {"shop-pc:18321", "shop-pc", 18321, false},
      {"127.0.0.1", "", 0, false},
      {"127.0.0.1:99999", "", 0, false},
      {"127.0.0.1:http", "", 0, false},
      {"::1:80", "", 0, false},
      {"[::1", "", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.addr);
    auto parsed = ParseListenAddress(c.addr);
    if (c.host.empty()) {
      // Stops here if the address was accepted, since the lines below read the error.
      ASSERT_FALSE(parsed);
      EXPECT_TRUE(parsed.error().message.starts_with("listen tcp: address "))
          << parsed.error().message;
      EXPECT_EQ(parsed.error().kind, ErrorKind::Invalid);
    } else {
      ASSERT_TRUE(parsed) << parsed.error().message;
      EXPECT_EQ(parsed->host, c.host);
      EXPECT_EQ(parsed->port, c.port);
    }
    // Checked for refused addresses as well: text that can't be parsed is not loopback.
    EXPECT_EQ(IsLoopbackAddress(c.addr), c.loopback);
  }
}

// Bind alone takes the port, before Serve is called, so the second host fails at once. The error
// must name the address asked for and keep the system's reason, with the Io kind rather than
// Invalid.
TEST(HostBind, TakenAddressKeepsTheSystemReason) {
  Host first([](const Request&, Response&) {});
  auto port = first.Bind("127.0.0.1:0");
  ASSERT_TRUE(port);
  Host second([](const Request&, Response&) {});
  const std::string addr = "127.0.0.1:" + std::to_string(*port);
  auto taken = second.Bind(addr);
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error().message, "listen tcp " + addr + ": bind: address already in use");
  EXPECT_EQ(taken.error().kind, ErrorKind::Io);
  // Serve blocks until the host is shut down, so it needs its own thread, and the join has to come
  // after Shutdown.
  std::thread serve([&] { EXPECT_TRUE(first.Serve()); });
  EXPECT_TRUE(first.Shutdown(std::chrono::seconds(2)));
  serve.join();
}

}  // namespace
}  // namespace tarnwick::webui
