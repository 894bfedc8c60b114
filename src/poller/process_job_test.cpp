/*
 * Drives single jobs and the local test page through a poller whose outputs and HTTP client are
 * fakes held by a rig. A job goes in through Process; the tests then read what reached the fake
 * printer or driver, which acknowledgements were sent, and what the snapshot, the print log and
 * the memory of printed tokens say. The order inside ProcessJob matters to many of them: the check
 * for a known token comes first, then the print, then remembering it, and the acknowledgement
 * last. Restarts are played by giving a second rig the same journal path.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "poller/process_job_testing.h"
#include "testing/files.h"

namespace tarnwick::poller {
namespace {

namespace fs = std::filesystem;

// One text operation in two copies, so a print of this document can be told from the raw bytes and
// its copy count shows in the activity text.
document::Document TwoCopyA4() {
  document::IROp op;
  op.op = "text";
  op.text = "copy";
  document::Document doc;
  doc.paper_size = "a4";
  doc.copies = {{1, {op}}, {2, {op}}};
  return doc;
}

TEST(ProcessJob, RawJobIsPrintedCountedAndAcknowledged) {
  Rig rig;
  rig.Process(rig.RawOutput(), RawJob());
  ASSERT_EQ(rig.printer.Writes().size(), 1u);
  EXPECT_EQ(rig.printer.Writes()[0].job_name, "Tarnwick Order #1001");
  // The job brings its own bytes, so they go out decoded and unchanged and no ticket is built from
  // lines or layout.
  EXPECT_EQ(rig.printer.Writes()[0].payload, std::string(812, '\x1b'));
  EXPECT_EQ(rig.Acks(),
            std::vector<std::string>{R"({"error":"","job_token":"job-1001","success":true})"});
  const StatusSnapshot s = rig.poller->Snapshot();
  EXPECT_EQ(s.total_printed, 1);
  ASSERT_EQ(s.recent_activity.size(), 1u);
  // The time is taken from the entry itself, as it cannot be predicted; the other members are
  // compared in full.
  EXPECT_EQ(s.recent_activity[0],
            (ActivityEntry{
                s.recent_activity[0].time, "info", "job-1001", "1001",
                "Printed Order #1001 (EN, CP858, 812 bytes) -> TCP 192.168.1.50:9100", 1, "printed",
                json::Value{
                    {"output", "lan_9100"}, {"target", "192.168.1.50:9100"}, {"order", "1001"}}}));
  EXPECT_TRUE(rig.poller->WasAlreadyPrinted("job-1001"));
}

// What went to the output is kept for the previews, and the activity names it; failures keep
// nothing.
TEST(ProcessJob, PrintsAreKeptForThePreviews) {
  // Five prints are tried and the refused one is not kept, so the kept ids are 1 to 4 in the order
  // printed, with the test print as 4.
  Rig rig;
  AgentJob narrow = RawJob("job-58");
  narrow.paper_width_mm = 58;
  rig.Process(rig.RawOutput(), narrow);
  AgentJob label = RawJob("job-label");
  label.order_number = "1002";
  rig.Process(rig.DriverOutput(), label);
  rig.ack_status = 500;  // printed, but the store is not told: still a print
  rig.Process(rig.RawOutput(), RawJob("job-unacked"));
  // ProcessJob returns on a failed print before it reaches KeepPrint, so this job uses up no id.
  FakeSpooler refusing{"TCP 10.0.0.9:9100", "connect 10.0.0.9:9100 failed: refused"};
  rig.Process(std::make_unique<ForwardingSpooler>(refusing), RawJob("job-refused"));
  rig.ack_status = 200;
  ASSERT_TRUE(rig.poller->PrintLocalTestPage());

  // The list is newest first while ids count up, so list[3] is print 1 and list[0] is print 4.
  const auto list = rig.poller->Prints().List();
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[3].job_token, "job-58");
  EXPECT_EQ(list[3].kind, "escpos");
  EXPECT_EQ(list[3].output, "TCP 192.168.1.50:9100");
  EXPECT_EQ(list[3].bytes, 812);
  EXPECT_EQ(list[2].order_number, "1002");
  // The kind follows the form the output printed, not the job: this job also carries raw bytes,
  // but the driver output took its document.
  EXPECT_EQ(list[2].kind, "pdf");
  EXPECT_EQ(list[1].job_token, "job-unacked");
  EXPECT_EQ(list[0].job_token, "");
  EXPECT_EQ(list[0].order_number, "TEST");
  EXPECT_EQ(*rig.poller->Prints().Find(1)->payload, std::string(812, '\x1b'));
  // The raw print returns no document, so the width kept is the job's own.
  EXPECT_EQ(rig.poller->Prints().Find(1)->paper_width_mm, 58);
  EXPECT_EQ(*rig.poller->Prints().Find(2)->payload, "%PDF-fake Tarnwick Order #1002");
  EXPECT_EQ(*rig.poller->Prints().Find(4)->payload,
            rig.printer.Writes().back().payload);  // the test ticket as written

  // Newest first: the test print, the refused job (no print), the unacknowledged one, ...
  const auto activity = rig.poller->Snapshot().recent_activity;
  ASSERT_EQ(activity.size(), 5u);
  std::vector<std::int64_t> ids;
  ids.reserve(activity.size());
  for (const ActivityEntry& e : activity) ids.push_back(e.print_id);
  EXPECT_EQ(ids, (std::vector<std::int64_t>{4, 0, 3, 2, 1}));
  // An entry without a print leaves print_id out of the JSON instead of writing 0.
  EXPECT_EQ(json::Encode(activity[1]).find("print_id"), std::string::npos);
  EXPECT_NE(json::Encode(activity[0]).find(R"("print_id":4)"), std::string::npos);
}

// A failed print is answered with success false and the reason, adds one error entry, and leaves
// both the count and the remembered tokens alone, so the store can deliver the job again.
TEST(ProcessJob, FailuresAreAcknowledgedAsFailedAndNotRemembered) {
  struct Case {
    const char* name;
    bool driver;
    std::string write_error;  // the output refuses the job
    std::string activity;
    json::Value params;  // beside the code print_failed
  } cases[] = {
      {"raw write",
       false,
       "connect 192.168.1.50:9100 failed: connection refused",
       "Hardware write failed: connect 192.168.1.50:9100 failed: connection refused",
       {{"output", "lan_9100"},
        {"target", "192.168.1.50:9100"},
        {"order", "1001"},
        {"reason", "printer_unreachable"}}},
      {"driver print",
       true,
       "PDF render failed: boom",
       "Driver GDI print failed: PDF render failed: boom",
       {{"output", "windows_gdi"},
        {"target", "Label-1"},
        {"order", "1001"},
        {"reason", "queue_failed"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    // The output and target in the entry's parameters come from the settings, not from the output
    // object, so the driver case has to change the settings as well.
    if (c.driver) {
      config::Config cfg = PairedSettings();
      cfg.output_mode = "windows_gdi";
      cfg.windows_printer_name = "Label-1";
      rig.settings.Set(cfg);
    }
    rig.ack_status = 500;  // failed acknowledgements of failed jobs are dropped silently
    FakeSpooler refusing("TCP 192.168.1.50:9100", c.write_error);
    FakeDocumentSpooler refusing_driver("Driver", c.write_error);
    Output output = c.driver ? Output(std::make_unique<ForwardingDocumentSpooler>(refusing_driver))
                             : Output(std::make_unique<ForwardingSpooler>(refusing));

    EXPECT_EQ(rig.Process(output, RawJob()), JobOutcome::Failed);
    // The store gets the bare reason; the prefix that names the print path is added for the
    // activity text only.
    EXPECT_EQ(rig.Acks(),
              std::vector<std::string>{json::Dump(json::Value{
                  {"error", c.write_error}, {"job_token", "job-1001"}, {"success", false}})});
    const StatusSnapshot s = rig.poller->Snapshot();
    ASSERT_EQ(s.recent_activity.size(), 1u);
    EXPECT_EQ(s.recent_activity[0].level, "error");
    EXPECT_EQ(s.recent_activity[0].message, c.activity);
    EXPECT_EQ(s.recent_activity[0].code, "print_failed");
    EXPECT_EQ(s.recent_activity[0].params, c.params);
    EXPECT_EQ(s.total_printed, 0);
    EXPECT_FALSE(rig.poller->WasAlreadyPrinted("job-1001"));  // a later delivery prints again
  }
}

// Without an output the job stays with the store: nothing printed, sent or said (the batch
// reports held jobs as a whole).
TEST(ProcessJob, WithoutAnOutputTheJobIsHeld) {
  Rig rig;
  // An output can be missing in two ways, as an error or as a null pointer, and ProcessJob must
  // hold the job for both.
  for (const Output& none : {Output(Fail("LAN printer IP/host is not configured")), Output()}) {
    EXPECT_EQ(rig.Process(none, RawJob()), JobOutcome::Held);
  }
  EXPECT_TRUE(rig.client->Requests().empty());
  EXPECT_TRUE(rig.poller->Snapshot().recent_activity.empty());
  EXPECT_FALSE(rig.poller->WasAlreadyPrinted("job-1001"));
  // A held job is not remembered, so the same token prints normally once an output exists.
  EXPECT_EQ(rig.Process(rig.RawOutput(), RawJob()), JobOutcome::Printed);
}

// The job is delivered three times. The first prints and its acknowledgement is refused, the
// second finds the token known but is refused again, and the third gets through: one write, one
// counted print, three acknowledgements.
TEST(ProcessJob, LostAcknowledgementLeadsToOnePrintAndAConfirmation) {
  Rig rig;
  rig.ack_status = 502;
  // The blanks and the line break around the body must not show in the activity text.
  rig.ack_body = "  gateway down \n";
  rig.Process(rig.RawOutput(), RawJob());
  EXPECT_EQ(rig.LastActivity(),
            "Printed locally, but ACK failed (protected by dedupe): ack HTTP 502: gateway down");
  EXPECT_EQ(rig.poller->Snapshot().recent_activity[0].level, "warn");

  // Re-delivered while the output is gone: confirmed without printing, failing re-ACK first.
  rig.Process(Output(Fail("LAN printer IP/host is not configured")), RawJob());
  EXPECT_EQ(rig.LastActivity(), "Deduped job re-ACK failed: ack HTTP 502: gateway down");

  // 204 has no body and still counts as accepted.
  rig.ack_status = 204;
  rig.Process(rig.RawOutput(), RawJob());
  EXPECT_EQ(rig.LastActivity(), "Deduplicated already-printed job and confirmed ACK");
  EXPECT_EQ(rig.printer.Writes().size(), 1u);
  EXPECT_EQ(rig.poller->Snapshot().total_printed, 1);
  const auto acks = rig.Acks();
  ASSERT_EQ(acks.size(), 3u);
  // A repeated acknowledgement says the same as the first, so the store cannot tell a confirmation
  // from a fresh print.
  for (const auto& body : acks) {
    EXPECT_EQ(body, R"({"error":"","job_token":"job-1001","success":true})");
  }
}

// An empty token names no job. If it were remembered, the second job without a token would be
// taken for the first and never printed.
TEST(ProcessJob, EmptyTokenIsNeverDeduplicated) {
  Rig rig;
  rig.Process(rig.RawOutput(), RawJob(""));
  rig.Process(rig.RawOutput(), RawJob(""));
  EXPECT_EQ(rig.printer.Writes().size(), 2u);
  EXPECT_EQ(rig.poller->Snapshot().total_printed, 2);
}

// The memory of printed tokens is bounded. The first job and 500 others make 501 writes, other-499
// is still known and adds none, and the first token has been pushed out, so its second delivery
// makes write 502.
TEST(ProcessJob, TokenPrintedAgainAfter500Others) {
  Rig rig;
  const Output output = rig.RawOutput();
  rig.Process(output, RawJob("first"));
  for (int i = 0; i < 500; ++i) rig.Process(output, RawJob("other-" + std::to_string(i)));
  rig.Process(output, RawJob("other-499"));  // still remembered: confirmed only
  rig.Process(output, RawJob("first"));      // slid out: printed again
  EXPECT_EQ(rig.printer.Writes().size(), 502u);
}

// The journal holds the token before the acknowledgement leaves, so a restart after a lost one
// confirms the job instead of printing it again.
TEST(ProcessJob, PrintedTokensSurviveARestartThroughTheJournal) {
  // The test does not create the cfg folder, so opening the journal has to make it.
  tarnwick::testing::TempDir dir("tarnwick-journal");
  const std::string path = (dir / "cfg" / std::string(kJournalFileName)).string();
  const std::string long_token(5000, 'L');  // remembered by its fingerprint
  std::vector<std::string> journal_at_ack;
  {
    // The scope ends the first poller before the second opens the same path, as in a restart.
    Rig first;
    first.poller->UseJournal(path);
    // Reading the file inside the request handler shows what the journal held at the moment the
    // acknowledgement arrived. The 502 then makes that acknowledgement a lost one.
    first.client->SetHandler([&](StopToken, const http::Request&) {
      std::ifstream in(path);
      journal_at_ack.emplace_back(std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>());
      return Result<http::Response>(http::Response{502, "lost"});
    });
    EXPECT_EQ(first.Process(first.RawOutput(), RawJob("job-a")), JobOutcome::Printed);
    EXPECT_EQ(first.Process(first.RawOutput(), RawJob(long_token)), JobOutcome::Printed);
  }
  ASSERT_EQ(journal_at_ack.size(), 2u);
  EXPECT_EQ(journal_at_ack[0], JournalLine("job-a"));
  // The second line is appended after the first. It holds the key made from the long token, and
  // the lookup after the restart has to arrive at the same key.
  EXPECT_EQ(journal_at_ack[1], JournalLine("job-a") + JournalLine(SeenJobs::KeyOf(long_token)));
  // Only the owner may read or write the journal.
  EXPECT_EQ(tarnwick::testing::ModeOf(path), 0600u);

  // Nothing is shared with the first rig but the file, so the two confirmations below can come
  // only from the journal.
  Rig second;
  second.poller->UseJournal(path);
  for (const std::string& token : {std::string("job-a"), long_token}) {
    EXPECT_EQ(second.Process(second.RawOutput(), RawJob(token)), JobOutcome::Confirmed);
  }
  EXPECT_EQ(second.Process(second.RawOutput(), RawJob("job-b")), JobOutcome::Printed);
  // The single write is job-b; the two remembered tokens were confirmed without printing.
  EXPECT_EQ(second.printer.Writes().size(), 1u);
}

// A journal that cannot be used costs the restart protection, never a job. The page hears of it
// through the status.
TEST(ProcessJob, AnUnusableJournalIsReportedOnceAndJobsStillPrintOnce) {
  // A folder at the journal's own path cannot be opened as a file, and the report has to name that
  // cause.
  ExpectUnusableJournalReported([](const fs::path& p) { fs::create_directories(p); },
                                "is a folder");
}

// The job carries all three forms. A raw output takes the bytes first, a driver output takes the
// document with its two copies, and the preview lines go unused in both.
TEST(ProcessJob, OutputKindDecidesThePrintPath) {
  AgentJob job = RawJob();
  job.print_ir = TwoCopyA4();
  job.preview_lines = {"ignored"};

  Rig raw;
  raw.Process(raw.RawOutput(), job);
  ASSERT_EQ(raw.printer.Writes().size(), 1u);
  EXPECT_EQ(raw.printer.Writes()[0].payload, std::string(812, '\x1b'));

  Rig driver;
  driver.Process(driver.DriverOutput(), job);
  ASSERT_EQ(driver.driver.Docs().size(), 1u);
  EXPECT_EQ(driver.driver.Docs()[0].job_name, "Tarnwick Order #1001");
  EXPECT_EQ(driver.driver.Docs()[0].doc.Copies().size(), 2u);
  EXPECT_EQ(driver.LastActivity(),
            "Printed Order #1001 (EN, GDI a4, 2 copy(s)) -> Driver Printer Label-1");
}

// With neither bytes nor a layout, the document for the driver is built from the preview lines and
// the job's paper size.
TEST(ProcessJob, PreviewLinesOnADriverOutputPrintTheFallbackDocument) {
  AgentJob job;
  job.job_token = "j";
  job.order_number = "7";
  job.preview_lines = {"Hello", "------"};
  job.paper_size = "58mm";
  Rig rig;
  rig.Process(rig.DriverOutput(), job);
  ASSERT_EQ(rig.driver.Docs().size(), 1u);
  EXPECT_EQ(rig.driver.Docs()[0].doc,
            document::BuildFallbackDocument(job.preview_lines, "58mm", 0, ""));
  // The job sets no locale, so the bracket opens with a bare comma; the fallback document counts
  // as one copy.
  EXPECT_EQ(rig.LastActivity(),
            "Printed Order #7 (, GDI 58mm, 1 copy(s)) -> Driver Printer Label-1");
}

// Each row fails in at most one place: the factory gives no output, or the output refuses the
// write. Every outcome adds exactly one entry.
TEST(PrintLocalTestPage, PrintsOnTheCurrentOutputWithoutTouchingTheStore) {
  struct Case {
    const char* name;
    bool driver;
    std::string factory_error;
    std::string write_error;
    std::string activity;
    std::string code;
    std::string reason;  // of a failure
  } cases[] = {
      {"raw", false, "", "", "Printed local hardware test ticket to TCP 192.168.1.50:9100",
       "test_printed", ""},
      {"driver", true, "", "", "Printed graphical GDI test page to Driver Printer Label-1",
       "test_printed", ""},
      {"no output", false, "Windows printer name is not configured", "",
       "Test print failed: Windows printer name is not configured", "test_failed",
       "unknown_output"},
      {"raw refused", false, "", "connect 127.0.0.1:9 failed: connection refused",
       "Test print write error: connect 127.0.0.1:9 failed: connection refused", "test_failed",
       "printer_unreachable"},
      {"driver refused", true, "", "lp failed", "GDI test print error: lp failed", "test_failed",
       "printer_unreachable"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.driver_mode = c.driver;
    rig.factory_error = c.factory_error;
    FakeSpooler refusing(rig.printer.Name(), c.write_error);
    FakeDocumentSpooler refusing_driver(rig.driver.Name(), c.write_error);
    if (!c.write_error.empty()) {
      // The refusing outputs need a factory of their own, so the poller is replaced before
      // anything is printed. The fakes stay in the test, and each call wraps one of them anew.
      rig.poller = Poller::New(rig.settings, rig.client, [&](const config::Config&) -> Output {
        if (c.driver) return std::make_unique<ForwardingDocumentSpooler>(refusing_driver);
        return std::make_unique<ForwardingSpooler>(refusing);
      });
    }

    Coded failure;
    const Result<void> result = rig.poller->PrintLocalTestPage(&failure);
    // At most one of the two errors is set in a row, so joining them gives the expected message,
    // or an empty text for success.
    const std::string want_error = c.factory_error + c.write_error;
    if (want_error.empty()) {
      EXPECT_TRUE(result.has_value());
    } else {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error().message, want_error);
    }
    const StatusSnapshot s = rig.poller->Snapshot();
    ASSERT_EQ(s.recent_activity.size(), 1u);
    EXPECT_EQ(s.recent_activity[0].message, c.activity);
    EXPECT_EQ(s.recent_activity[0].code, c.code);
    // The rig's settings stay on the LAN output even when a driver is used, and the parameters are
    // taken from the settings, so these two hold for every row.
    EXPECT_EQ(s.recent_activity[0].params["output"], "lan_9100");
    EXPECT_EQ(s.recent_activity[0].params["target"], "192.168.1.50:9100");
    EXPECT_EQ(s.recent_activity[0].params.value("reason", ""), c.reason);
    // The caller is told what the entry says.
    if (!want_error.empty()) {
      // PrintLocalTestPage fills failure from the same code and parameters it puts in the entry,
      // so a caller can show the cause without reading the activity.
      EXPECT_EQ(failure, (Coded{c.code, s.recent_activity[0].params}));
    }
    // Only a page that printed is filed under the order TEST; a failure names no order.
    EXPECT_EQ(s.recent_activity[0].order_number, want_error.empty() ? "TEST" : "");
    // The count is for store jobs, and a test page has no token to acknowledge, so nothing is
    // sent.
    EXPECT_EQ(s.total_printed, 0);
    EXPECT_TRUE(rig.client->Requests().empty());
  }
}

// The test page hands over two names: the raw path uses one, the document path the other.
TEST(PrintLocalTestPage, JobNamesAndContent) {
  Rig rig;
  ASSERT_TRUE(rig.poller->PrintLocalTestPage());
  ASSERT_EQ(rig.printer.Writes().size(), 1u);
  EXPECT_EQ(rig.printer.Writes()[0].job_name, "Tarnwick Local Test");
  EXPECT_NE(rig.printer.Writes()[0].payload.find("Target : TCP 192.168.1.50:9100\n"),
            std::string::npos);

  // The test page builds its output anew from the current settings on each call, so the same
  // poller prints on the driver next.
  rig.driver_mode = true;
  config::Config cfg = rig.settings.Get();
  cfg.windows_printer_name = "Label-1";
  rig.settings.Set(cfg);
  ASSERT_TRUE(rig.poller->PrintLocalTestPage());
  ASSERT_EQ(rig.driver.Docs().size(), 1u);
  EXPECT_EQ(rig.driver.Docs()[0].job_name, "Tarnwick Local Driver Test");
  EXPECT_EQ(rig.driver.Docs()[0].doc, document::BuildLocalTestDocument("Label-1", cfg.device_uid));
  // A test page bypasses the memory of printed jobs, so it cannot make the empty token count as
  // printed.
  EXPECT_FALSE(rig.poller->WasAlreadyPrinted(""));
}

}  // namespace
}  // namespace tarnwick::poller
