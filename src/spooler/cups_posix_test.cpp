/*
 * Tests the CUPS outputs without starting `lp`: a recording runner keeps each command and plays
 * back prepared outcomes. The tests then compare arguments, input bytes and error texts with what
 * lp would have been given. They cover raw and driver printing, the label options with their
 * single retry, job titles, the shared logo deadline, and jobs that must submit nothing. The last
 * test builds outputs from settings but prints nothing, so the system runner behind them is not
 * used.
 */
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "document/document.h"
#include "platform/platform.h"
#include "spooler/cups.h"
#include "spooler/from_config.h"
#include "spooler/print_job_testing.h"
#include "spooler/receipt_faces.h"

namespace tarnwick::spooler {
namespace {

using Args = std::vector<std::string>;

// Records every command and answers with queued outcomes (success once they run out).
class RecordingRunner : public process::Runner {
 public:
  // The command is copied before answering, so a failed attempt is recorded too. Outcomes are used
  // up in the order they were queued, and a default outcome counts as success.
  process::Outcome Run(const process::Command& command) override {
    calls.push_back(command);
    if (outcomes.empty()) return {};
    process::Outcome o = std::move(outcomes.front());
    outcomes.pop_front();
    return o;
  }
  std::vector<process::Command> calls;
  std::deque<process::Outcome> outcomes;
};

// The document printed through the one print entry: the PDF lp took, or the error.
Result<std::string> PrintDocument(Spooler& output, std::string_view name,
                                  document::NormalizedDocument doc) {
  // On success `sent` holds the PDF. On failure the error is moved out, so tests can compare its
  // message.
  PrintOutcome out = output.Print(DocumentJob(name, std::move(doc)));
  if (!out.status) return std::unexpected(std::move(out.status.error()));
  return std::move(out.sent);
}

// `why` stands for the process error and `output` for what lp printed, and the two end up in
// different places in the message.
process::Outcome Failed(std::string why, std::string output = "") {
  return {Fail(std::move(why)), std::move(output)};
}

// Builds a document of one copy with a single text line. The paper is the part the tests vary,
// because it decides whether label options are added.
document::Document DocOn(std::string paper) {
  document::Document doc;
  doc.paper_size = std::move(paper);
  document::IROp op;
  op.op = "text";
  op.text = "Order 1024";
  doc.copies.push_back(document::IRCopy{1, {op}});
  return doc;
}

// The queue name contains quotes to show both treatments: the argument carries it as it is, while
// the error message shows it quoted with backslashes.
TEST(RunCUPSPrint, CommandLineAndErrors) {
  struct Case {
    const char* name;
    process::Outcome outcome;
    std::string want_error;  // empty: success
  } cases[] = {
      {"success discards the job id", {{}, "request id is Q-12 (0 file(s))\n"}, ""},
      {"failure with output",
       Failed("exit status 1", "  lp: The printer or class does not exist.\n"),
       "CUPS lp(\"Front \\\"Desk\\\"\") failed: exit status 1 (lp: The printer or class does not "
       "exist.)"},
      {"failure without output", Failed("signal: killed", " \n\t"),
       "CUPS lp(\"Front \\\"Desk\\\"\") failed: signal: killed"},
      {"lp missing", Failed("exec: \"lp\": executable file not found in $PATH"),
       "CUPS lp(\"Front \\\"Desk\\\"\") failed: exec: \"lp\": executable file not found in $PATH"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingRunner runner;
    runner.outcomes.push_back(c.outcome);
    // The length 4 is given because the payload holds a NUL: ESC, '@', NUL, 'x'. Built from the
    // literal alone, the string would stop after two bytes.
    const Result<void> r =
        RunCupsPrint(runner, "Front \"Desk\"", "Job 7", {"-o", "raw"}, std::string("\x1b@\0x", 4));
    // A fatal assertion, since the next line reads the first call.
    ASSERT_EQ(runner.calls.size(), 1u);
    const process::Command& cmd = runner.calls[0];
    EXPECT_EQ(cmd.program, "lp");
    EXPECT_EQ(cmd.args, (Args{"-d", "Front \"Desk\"", "-t", "Job 7", "-o", "raw"}));
    EXPECT_EQ(cmd.input, std::string("\x1b@\0x", 4));
    EXPECT_EQ(cmd.timeout, std::chrono::seconds(20));
    if (c.want_error.empty()) {
      EXPECT_TRUE(r.has_value());
    } else {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error().message, c.want_error);
    }
  }
}

TEST(CUPSSpoolers, Names) {
  RecordingRunner runner;
  EXPECT_EQ(NewQueueRawSpooler("TM20", runner)->Name(), "CUPS RAW (TM20)");
  const std::string system = platform::Current() == platform::System::Darwin ? "macOS" : "Linux";
  EXPECT_EQ(NewQueueDocumentSpooler("Zebra", runner)->Name(), system + " CUPS Driver (Zebra)");
}

// A title that is not blank keeps its outer spaces, and a blank one gets the default. In the last
// case the line feed and ESC must reach lp as the visible texts \n and \x1b, which is why the
// expected title is a raw string.
TEST(QueueRawSpooler, SubmitsBytesUnfiltered) {
  struct Case {
    const char* job;
    const char* title;
  } cases[] = {{"Order #1024", "Order #1024"},
               {"  Order 7 ", "  Order 7 "},
               {"", "Tarnwick Receipt"},
               {" \t\n", "Tarnwick Receipt"},
               {"Order #1\n\x1b[2J", R"(Order #1\n\x1b[2J)"}};  // the title, not the bytes
  for (const auto& c : cases) {
    SCOPED_TRACE(c.job);
    // A new runner for each case keeps the call count at one.
    RecordingRunner runner;
    const std::string ticket("\x1b@hi\n\0\xff\x1dV", 8);  // ESC @ ... GS V: any bytes at all
    ASSERT_TRUE(NewQueueRawSpooler("TM20", runner)->Print(BytesJob(c.job, ticket)).status);
    ASSERT_EQ(runner.calls.size(), 1u);
    EXPECT_EQ(runner.calls[0].args, (Args{"-d", "TM20", "-t", c.title, "-o", "raw"}));
    EXPECT_EQ(runner.calls[0].input, ticket);
  }

  RecordingRunner runner;
  // Just one failure is queued. A retry would be answered with success, so both the error and the
  // call count would show it.
  runner.outcomes.push_back(Failed("exit status 1"));
  const Result<void> r = NewQueueRawSpooler("TM20", runner)->Print(BytesJob("job", "x")).status;
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message, "CUPS lp(\"TM20\") failed: exit status 1");
  EXPECT_EQ(runner.calls.size(), 1u);  // raw jobs are never retried
}

// Both outputs share one runner, so a submission by either would show up. Printing nothing still
// counts as success.
TEST(CUPSSpoolers, EmptyPayloadSubmitsNothing) {
  RecordingRunner runner;
  EXPECT_TRUE(NewQueueRawSpooler("TM20", runner)->Print(BytesJob("job", "")).status);
  EXPECT_TRUE(NewQueueDocumentSpooler("Zebra", runner)->Print(BytesJob("job", "")).status);
  EXPECT_TRUE(runner.calls.empty());
}

// The first attempt on 4x6in paper must match this exactly, order included. The retry must match
// the plain list below, which is the same command without the options.
const Args kLabelArgs = {"-d", "Zebra",      "-t", "Label 9", "-o", "media=Custom.4x6in",
                         "-o", "fit-to-page"};
const Args kPlainArgs = {"-d", "Zebra", "-t", "Label 9"};

// Each case gives the outcomes lp will answer with and the commands expected in return. A retry
// needs both a failure and label options: 4x6in with one failure makes two calls, and 80mm with
// one failure makes one.
TEST(QueueDocumentSpooler, LabelMediaAndSingleRetry) {
  struct Case {
    const char* name;
    std::string paper;
    std::vector<process::Outcome> outcomes;
    std::vector<Args> want_calls;
    std::string want_error;
  } cases[] = {
      {"4x6 accepted", "4x6in", {}, {kLabelArgs}, ""},
      {"4x6 refused, plain retry prints",
       "4x6in",
       {Failed("exit status 1", "bad media")},
       {kLabelArgs, kPlainArgs},
       ""},
      {"both refused: only the retry's error",
       "4x6in",
       {Failed("exit status 1", "bad media"), Failed("exit status 2")},
       {kLabelArgs, kPlainArgs},
       "CUPS lp(\"Zebra\") failed: exit status 2"},
      {"80mm has no options", "80mm", {}, {kPlainArgs}, ""},
      {"80mm failure is not retried",
       "80mm",
       {Failed("exit status 1", "no queue")},
       {kPlainArgs},
       "CUPS lp(\"Zebra\") failed: exit status 1 (no queue)"},
      {"a paper class is matched exactly", "4X6IN", {}, {kPlainArgs}, ""},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingRunner runner;
    // The outcomes are moved out of the table, so a case can run only once.
    for (auto& o : c.outcomes) runner.outcomes.push_back(std::move(o));
    const auto spooler = NewQueueDocumentSpooler("Zebra", runner);
    const Result<std::string> r =
        PrintDocument(*spooler, "Label 9", document::Normalize(DocOn(c.paper)));
    // Checked fatally before the loop, because want_calls is indexed by the number of recorded
    // calls and back() needs at least one.
    ASSERT_EQ(runner.calls.size(), c.want_calls.size());
    // The previews show the very bytes lp read, and only when lp took them.
    EXPECT_EQ(r.value_or(std::string()),
              c.want_error.empty() ? runner.calls.back().input : std::string());
    for (std::size_t i = 0; i < runner.calls.size(); ++i) {
      EXPECT_EQ(runner.calls[i].args, c.want_calls[i]);
      // The input must be a rendered PDF, not the text of the document. Only its first 16 bytes
      // are shown on failure.
      EXPECT_TRUE(runner.calls[i].input.starts_with("%PDF-"))
          << runner.calls[i].input.substr(0, 16);
      EXPECT_EQ(runner.calls[i].input, runner.calls[0].input);  // the same file both times
    }
    if (c.want_error.empty()) {
      EXPECT_TRUE(r.has_value()) << r.error().message;
    } else {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error().message, c.want_error);
    }
  }
}

// The 80mm paper adds no options, so the expected command is just the queue and the title.
TEST(QueueDocumentSpooler, Titles) {
  for (const auto& [job, title] : {std::pair{"", "Tarnwick Document"},
                                   {"   ", "Tarnwick Document"},
                                   {" Label 9 ", " Label 9 "},
                                   {"Order #1\n\x1b[31m", R"(Order #1\n\x1b[31m)"}}) {
    SCOPED_TRACE(job);
    RecordingRunner runner;
    ASSERT_TRUE(PrintDocument(*NewQueueDocumentSpooler("Zebra", runner), job,
                              document::Normalize(DocOn("80mm"))));
    ASSERT_EQ(runner.calls.size(), 1u);
    EXPECT_EQ(runner.calls[0].args, (Args{"-d", "Zebra", "-t", title}));
  }
}

// Prints the same content twice, once as bytes and once as a ready fallback document, and expects
// identical PDFs. This relies on rendering giving the same bytes for equal documents.
TEST(QueueDocumentSpooler, RawBytesPrintAsLabelFallback) {
  RecordingRunner raw_runner, doc_runner;
  ASSERT_TRUE(NewQueueDocumentSpooler("Zebra", raw_runner)
                  ->Print(BytesJob("Label 9", "Order 1024\n------\nThanks"))
                  .status);
  // Three lines come from two line feeds, and the paper, width and language must equal those the
  // spooler uses for its own fallback.
  const document::NormalizedDocument same =
      document::BuildFallbackDocument({"Order 1024", "------", "Thanks"}, "4x6in", 102, "en");
  ASSERT_TRUE(PrintDocument(*NewQueueDocumentSpooler("Zebra", doc_runner), "Label 9", same));
  ASSERT_EQ(raw_runner.calls.size(), 1u);
  EXPECT_EQ(raw_runner.calls[0].args, kLabelArgs);
  EXPECT_EQ(raw_runner.calls[0].input, doc_runner.calls.at(0).input);
}

TEST(QueueDocumentSpooler, LogosShareOneFiveSecondBudget) {
  std::vector<std::chrono::steady_clock::time_point> deadlines;
  std::vector<std::string> urls;
  // The fetcher notes the deadline and address it is given and then fails, so the test needs no
  // network and also covers the case of a missing logo.
  LogoFetch fetch = [&](const pictures::LogoContext& ctx,
                        std::string_view url) -> Result<std::shared_ptr<const images::GreyBitmap>> {
    deadlines.push_back(ctx.deadline);
    urls.emplace_back(url);
    return Fail("logo HTTP 404");
  };
  document::Document doc = DocOn("80mm");
  document::IROp image;
  image.op = "image";
  image.url = "https://shop.example/logo-a.png";
  // push_back copies the op, so changing the address afterwards does not touch the first image.
  doc.copies[0].ops.push_back(image);
  image.url = "https://shop.example/logo-b.png";
  doc.copies[0].ops.push_back(image);

  RecordingRunner runner;
  // The spooler reads the clock somewhere between `before` and `after`, so its deadline must lie
  // between those two times plus kLogoBudget. Comparing with one exact time would not work.
  const auto before = std::chrono::steady_clock::now();
  // Built directly because the factory function has no parameter for the fetcher.
  QueueDocumentSpooler spooler("Zebra", runner, fetch);
  ASSERT_TRUE(PrintDocument(spooler, "Logo",
                            document::Normalize(doc)));  // a missing logo never fails the job
  const auto after = std::chrono::steady_clock::now();
  EXPECT_EQ(urls, (std::vector<std::string>{"https://shop.example/logo-a.png",
                                            "https://shop.example/logo-b.png"}));
  ASSERT_EQ(deadlines.size(), 2u);
  // Equal deadlines show that the clock was read once for the document and not again for each
  // logo.
  EXPECT_EQ(deadlines[0], deadlines[1]);
  EXPECT_GE(deadlines[0], before + kLogoBudget);
  EXPECT_LE(deadlines[0], after + kLogoBudget);
  EXPECT_EQ(runner.calls.size(), 1u);
}

TEST(QueueDocumentSpooler, DocumentTooLargeFailsWithoutSubmitting) {
  document::Document doc = DocOn("4x6in");
  document::IROp barcode;
  barcode.op = "barcode";
  // 1 << 20 is 1,048,576 digits, far more than the 200000 drawing commands the renderer accepts.
  barcode.value = std::string(1 << 20, '7');  // three million bars
  doc.copies[0].ops.push_back(barcode);

  RecordingRunner runner;
  const Result<std::string> printed =
      PrintDocument(*NewQueueDocumentSpooler("Zebra", runner), "Big", document::Normalize(doc));
  ASSERT_FALSE(printed);
  // The message has the render prefix and no mention of lp, so the failure came before submission.
  EXPECT_EQ(printed.error().message,
            "PDF render failed: document too large: more than 200000 drawing commands");
  EXPECT_TRUE(runner.calls.empty());  // neither the label options nor the retry
}

// The one print entry: the document output lays out the job's document, or without one the
// text lines of its bytes; the raw output sends the bytes and never builds the document.
TEST(CUPSSpoolers, PrintTakesTheFormOfTheOutput) {
  std::string lines = "Order 1024\n------\nThanks";
  // Counts how often the document callback runs, which is how the test sees whether an output
  // asked for the document.
  int documents_built = 0;
  const auto document = [&] {
    ++documents_built;
    return document::Normalize(DocOn("80mm"));
  };
  const auto bytes = [&] { return lines; };

  RecordingRunner doc_runner;
  auto driver = NewQueueDocumentSpooler("Zebra", doc_runner);
  // The job offers bytes and a document, and the driver must choose the document. Its title then
  // comes from document_name, not from name.
  PrintOutcome laid_out = driver->Print(
      {.name = "Order", .bytes = bytes, .document = document, .document_name = "Order doc"});
  ASSERT_TRUE(laid_out.status);
  EXPECT_EQ(laid_out.form, PrintForm::Document);
  ASSERT_EQ(doc_runner.calls.size(), 1u);
  EXPECT_EQ(doc_runner.calls[0].args, (Args{"-d", "Zebra", "-t", "Order doc"}));
  EXPECT_EQ(laid_out.sent, doc_runner.calls[0].input);
  EXPECT_EQ(laid_out.document, document::Normalize(DocOn("80mm")));

  // Without a document: the bytes as a label fallback, titled with the job's name.
  PrintOutcome fallback = driver->Print({.name = "Label 9", .bytes = bytes, .document = {}});
  ASSERT_TRUE(fallback.status);
  EXPECT_EQ(fallback.form, PrintForm::Document);
  ASSERT_EQ(doc_runner.calls.size(), 2u);
  EXPECT_EQ(doc_runner.calls[1].args, kLabelArgs);
  EXPECT_EQ(fallback.document, document::BuildFallbackDocument({"Order 1024", "------", "Thanks"},
                                                               "4x6in", 102, "en"));
  EXPECT_TRUE(driver->Print({.name = "none", .bytes = [] { return std::string(); }, .document = {}})
                  .status);
  EXPECT_EQ(doc_runner.calls.size(), 2u);  // empty bytes submit nothing

  RecordingRunner raw_runner;
  // The first raw print succeeds and the second fails.
  raw_runner.outcomes.push_back({});
  raw_runner.outcomes.push_back(Failed("exit status 1"));
  auto raw = NewQueueRawSpooler("TM20", raw_runner);
  // The driver has already built the document, so the raw output is checked against this count and
  // not against zero.
  const int before = documents_built;
  PrintOutcome sent = raw->Print({.name = "Order", .bytes = bytes, .document = document});
  ASSERT_TRUE(sent.status);
  EXPECT_EQ(sent.form, PrintForm::Bytes);
  EXPECT_EQ(sent.sent, lines);
  // The same job is printed again, so only lp's answer differs. A refused job must report no sent
  // bytes.
  PrintOutcome refused = raw->Print({.name = "Order", .bytes = bytes, .document = document});
  ASSERT_FALSE(refused.status);
  EXPECT_EQ(refused.status.error().message, "CUPS lp(\"TM20\") failed: exit status 1");
  EXPECT_EQ(refused.sent, "");  // nothing reached the printer
  EXPECT_EQ(documents_built, before);
}

// A raw queue takes a job without bytes as its document drawn as a picture ticket, unfiltered.
TEST(QueueRawSpooler, ALayoutWithoutBytesGoesOutAsPictures) {
  RecordingRunner runner;
  // The layout is given explicitly with the system faces and an empty logo fetcher, so the test
  // can draw the same ticket itself below.
  auto raw = std::make_unique<QueueRawSpooler>(
      "TM20", runner, ReceiptLayout{.faces = &SystemReceiptFaces(), .fetch = {}});
  document::NormalizedDocument doc = document::Normalize(DocOn("80mm"));
  // An empty `bytes` callback is what makes the raw output turn to the document.
  const PrintOutcome out =
      raw->Print({.name = "Order", .bytes = {}, .document = [&] { return doc; }});
  ASSERT_TRUE(out.status);
  ASSERT_EQ(runner.calls.size(), 1u);
  EXPECT_EQ(runner.calls[0].args, (Args{"-d", "TM20", "-t", "Order", "-o", "raw"}));
  EXPECT_EQ(runner.calls[0].input, out.sent);
  // The expected bytes are drawn anew from the same document and faces, so the ticket must come
  // out the same on each run.
  EXPECT_EQ(out.sent, LayoutTicket(doc, SystemReceiptFaces(), {}).value());
  EXPECT_EQ(out.document, doc);
}

// Here the "windows_" modes lead to the CUPS outputs, because the system factories decide what a
// mode builds on.
TEST(CUPSSpoolers, BuiltFromSettings) {
  config::Config cfg;
  // The spaces around the name must survive, since a queue is looked up by its exact name.
  cfg.windows_printer_name = " Receipt ";
  cfg.output_mode = "windows_raw";
  auto raw = FromConfig(cfg);
  ASSERT_TRUE(raw) << raw.error().message;
  EXPECT_EQ((*raw)->Name(), "CUPS RAW ( Receipt )");
  // The cast yields null for another type, so it tells the two outputs apart through the common
  // interface.
  EXPECT_EQ(dynamic_cast<QueueDocumentSpooler*>(raw->get()), nullptr);

  cfg.output_mode = "windows_gdi";
  auto driver = FromConfig(cfg);
  ASSERT_TRUE(driver) << driver.error().message;
  EXPECT_NE(dynamic_cast<QueueDocumentSpooler*>(driver->get()), nullptr);
}

}  // namespace
}  // namespace tarnwick::spooler
