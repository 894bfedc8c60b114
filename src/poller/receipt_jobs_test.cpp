// Store jobs printed on a network receipt printer (a fake one on 127.0.0.1) through the real TCP
// output: which form of a job prints, what a job with nothing to print gets, and the tickets read
// back through the preview renderer.
#include <gtest/gtest.h>

#include <algorithm>

#include "base/json.h"
#include "base/stop.h"
#include "document/document_testing.h"
#include "escpos/receipt_printer.h"
#include "layout/raster.h"
#include "poller/job_document.h"
#include "poller/poller.h"
#include "poller/protocol.h"
#include "poller/testing.h"
#include "spooler/receipt.h"
#include "spooler/receipt_faces.h"
#include "spooler/tcp.h"
#include "testing/fake_printer.h"
#include "ticket_preview/freetype_fonts.h"
#include "ticket_preview/ticket_preview.h"
#include "ticket_preview/zbar_testing.h"

namespace tarnwick::poller {
namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;
using testing::FakeClient;
using testing::FakeSettings;
using testing::PairedSettings;

constexpr std::string_view kFeedCut = "\n\n\n\x1d\x56\x42\x00"sv;

// A grey logo: a dark frame around a light middle.
std::shared_ptr<const images::GreyBitmap> Logo() {
  auto logo = std::make_shared<images::GreyBitmap>(60, 20);
  std::fill(logo->dots.begin(), logo->dots.end(), 230);
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 60; ++x) {
      if (x < 4 || x >= 56 || y < 4 || y >= 16) logo->Row(y)[x] = 0;
    }
  }
  return logo;
}

struct Rig {
  Rig() {
    poller = Poller::New(settings, client, [](const config::Config&) {
      return Result<std::unique_ptr<spooler::Spooler>>(std::unique_ptr<spooler::Spooler>{});
    });
    output = spooler::NewTCPSpooler("127.0.0.1", printer.Port(), spooler::kTCPTimeout, receipt);
  }

  JobOutcome Process(const AgentJob& job) {
    return poller->ProcessJob(run.get_token(), output, settings.Get(), job);
  }
  std::vector<std::string> Acks() const {
    std::vector<std::string> out;
    for (const auto& r : client->RequestsTo(kAckPath)) out.push_back(r.body);
    return out;
  }

  std::shared_ptr<const images::GreyBitmap> logo = Logo();
  spooler::ReceiptLayout receipt{
      .faces = &spooler::SystemReceiptFaces(),
      .fetch = [this](const pictures::LogoContext&, std::string_view)
          -> Result<std::shared_ptr<const images::GreyBitmap>> { return logo; }};
  tarnwick::testing::FakePrinter printer;
  FakeSettings settings{PairedSettings()};
  std::shared_ptr<FakeClient> client = std::make_shared<FakeClient>();
  std::unique_ptr<Poller> poller;
  Result<std::unique_ptr<spooler::Spooler>> output;
  StopSource run;
};

AgentJob Job(std::string token) {
  AgentJob job;
  job.job_token = std::move(token);
  job.order_number = "1024";
  job.locale = "en";
  job.codepage = "cp858";
  return job;
}

std::string Ack(std::string_view token, std::string_view error) {
  return json::Dump(
      json::Value{{"error", error}, {"job_token", token}, {"success", error.empty()}});
}

// The ink of the picture inside a box: its leftmost and rightmost columns, or -1 when none.
std::pair<int, int> InkColumns(const images::MonoBitmap& p, std::int64_t x0, std::int64_t y0,
                               std::int64_t x1, std::int64_t y1) {
  int left = -1, right = -1;
  for (std::int64_t y = std::max<std::int64_t>(y0, 0); y < std::min<std::int64_t>(y1, p.height);
       ++y) {
    for (std::int64_t x = std::max<std::int64_t>(x0, 0); x < std::min<std::int64_t>(x1, p.width);
         ++x) {
      if (!p.At(static_cast<int>(x), static_cast<int>(y))) continue;
      if (left < 0 || x < left) left = static_cast<int>(x);
      right = std::max(right, static_cast<int>(x));
    }
  }
  return {left, right};
}

// Where two pictures differ: their sizes and the first rows that do not match.
std::string Diff(const images::MonoBitmap& a, const images::MonoBitmap& b) {
  std::string out = std::to_string(a.width) + "x" + std::to_string(a.height) + " vs " +
                    std::to_string(b.width) + "x" + std::to_string(b.height);
  int shown = 0;
  for (int y = 0; y < std::min(a.height, b.height) && shown < 12; ++y) {
    if (std::equal(a.Row(y), a.Row(y) + std::min(a.width, b.width), b.Row(y))) continue;
    ++shown;
    out += "\nrow " + std::to_string(y) + "\n ";
    for (int x = 0; x < std::min(a.width, 120); ++x) out += a.At(x, y) ? '#' : '.';
    out += "\n ";
    for (int x = 0; x < std::min(b.width, 120); ++x) out += b.At(x, y) ? '#' : '.';
  }
  return out;
}

TEST(ReceiptJobs, ALayoutPrintsAsTheStoreLaidItOut) {
  Rig rig;
  AgentJob job = Job("layout");
  job.codepage.clear();
  document::Document order = document::testing::TypicalOrder();
  order.copies.push_back(order.copies.front());
  order.copies.back().copy_index = 2;
  job.print_ir = order;

  ASSERT_EQ(rig.Process(job), JobOutcome::Printed);
  EXPECT_EQ(rig.Acks(), std::vector<std::string>{Ack("layout", "")});
  const std::optional<std::string> sent = rig.printer.Job(0);
  ASSERT_TRUE(sent.has_value());

  // The planner's pages at the printer's dots: one ticket per copy, each cut.
  const document::NormalizedDocument doc = JobToDocument(job);
  const auto pictures = spooler::LogoPictures(rig.receipt.fetch, {});
  auto pages = spooler::PlanTicket(doc, *rig.receipt.faces, pictures);
  ASSERT_TRUE(pages.has_value());
  ASSERT_EQ(pages->size(), 2u);
  std::size_t cuts = 0;
  for (std::size_t at = sent->find(kFeedCut); at != std::string::npos;
       at = sent->find(kFeedCut, at + 1)) {
    ++cuts;
  }
  EXPECT_EQ(cuts, 2u);
  EXPECT_TRUE(sent->ends_with(kFeedCut));

  // What the printer prints of the first ticket is the planned page, dot for dot.
  const layout::Page& page = pages->front();
  const int rows = static_cast<int>(layout::PageBottom(page) + layout::MmToPx(2, 203));
  const images::MonoBitmap printed =
      ticket_preview::RenderTicket(*sent, escpos::kDots80mm, ticket_preview::BoxFonts{});
  ASSERT_GE(printed.height, rows);
  images::MonoBitmap first(printed.width, rows);
  std::copy_n(printed.dots.begin(), first.dots.size(), first.dots.begin());
  const images::MonoBitmap planned =
      layout::DrawPage(page, escpos::kDots80mm, rows, *rig.receipt.faces);
  EXPECT_TRUE(first == planned) << Diff(first, planned);

  // Its text lines stand where the planner put them: ink inside each line's box, starting at
  // its left edge and ending at its right edge (give or take a glyph's side bearing).
  int lines = 0;
  for (const layout::DrawCmd& cmd : page.commands) {
    if (cmd.kind != layout::DrawCmdKind::Text || cmd.invert) continue;
    SCOPED_TRACE(cmd.text);
    const std::int64_t bearing = cmd.h / 6 + 1;
    const auto [left, right] =
        InkColumns(first, cmd.x - bearing, cmd.y, cmd.x + cmd.w + bearing, cmd.y + cmd.h);
    ASSERT_GE(left, 0);
    EXPECT_LE(std::abs(left - cmd.x), bearing);
    // A left column's box is the column's width, every other one the text's.
    if (rig.receipt.faces->MeasureWidth(cmd.text, cmd.font) == cmd.w) {
      EXPECT_LE(std::abs(right + 1 - (cmd.x + cmd.w)), bearing);
    }
    ++lines;
  }
  EXPECT_GE(lines, 30);

#ifdef TARNWICK_HAVE_ZBAR
  using tarnwick::testing::ZbarSymbol;
  const std::vector<ZbarSymbol> found = tarnwick::testing::ScanSymbols(first);
  EXPECT_NE(std::find(found.begin(), found.end(),
                      ZbarSymbol{zbar::ZBAR_QRCODE,
                                 "https://shop.example.com/order/1024?key=wc_order_AbC123"}),
            found.end());
  EXPECT_NE(std::find(found.begin(), found.end(), ZbarSymbol{zbar::ZBAR_CODE128, "TK-1024-7781"}),
            found.end());
#endif

  // The kept print is the ticket as sent, at its document's paper width.
  const auto kept = rig.poller->Prints().Find(1);
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(*kept->payload, *sent);
  EXPECT_EQ(kept->paper_width_mm, 80);
}

TEST(ReceiptJobs, BytesComeBeforeLinesAndLinesBeforeTheLayout) {
  Rig rig;
  AgentJob job = Job("bytes");
  job.esc_pos_base64 = "G0BIaQodVkIA";  // ESC @ "Hi\n" GS V 66 0
  job.preview_lines = {"From the lines"};
  job.print_ir = document::testing::TypicalOrder();
  ASSERT_EQ(rig.Process(job), JobOutcome::Printed);
  EXPECT_EQ(rig.printer.Job(0), "\x1b\x40Hi\n\x1d\x56\x42\x00"s);

  job.job_token = "lines";
  job.esc_pos_base64 = "not base64";
  ASSERT_EQ(rig.Process(job), JobOutcome::Printed);
  EXPECT_EQ(rig.printer.Job(1),
            "\x1b\x40\x1b\x74\x13"
            "From the lines\n"s +
                std::string(kFeedCut));
}

TEST(ReceiptJobs, NothingToPrintIsAFailureAndSendsNothing) {
  document::Document no_copies;
  document::Document only_gaps = document::testing::Roll(80, {document::testing::Op("spacer")});
  const struct Case {
    const char* name;
    std::string base64;
    std::vector<std::string> lines;
    std::optional<document::Document> layout;
  } kCases[] = {
      {"nothing at all", "", {}, std::nullopt},
      {"blank payload, blank lines and a cut mark", "  ", {"", " ", "[--- CUT ---]"}, std::nullopt},
      {"a payload that decodes to nothing, a layout without copies", "====", {}, no_copies},
      {"a layout of gaps only", "", {}, only_gaps},
  };
  Rig rig;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    AgentJob job = Job(c.name);
    job.esc_pos_base64 = c.base64;
    job.preview_lines = c.lines;
    job.print_ir = c.layout;
    EXPECT_EQ(rig.Process(job), JobOutcome::Failed);
    EXPECT_EQ(rig.Acks().back(), Ack(c.name, "nothing to print"));
    EXPECT_EQ(rig.poller->Snapshot().recent_activity.front().message,
              "Not printed: nothing to print");
    EXPECT_FALSE(rig.poller->WasAlreadyPrinted(c.name));
  }
  // Nothing reached the printer: the next job is its first.
  AgentJob real = Job("real");
  real.preview_lines = {"Order 1024"};
  ASSERT_EQ(rig.Process(real), JobOutcome::Printed);
  ASSERT_TRUE(rig.printer.WaitForJobs(1));
  EXPECT_EQ(rig.printer.Jobs().size(), 1u);
}

TEST(ReceiptJobs, ACutMarkAtTheEndCutsOnce) {
  Rig rig;
  AgentJob job = Job("cut");
  job.preview_lines = {"Order 1024", "[--- CUT ---]"};
  ASSERT_EQ(rig.Process(job), JobOutcome::Printed);
  EXPECT_EQ(rig.printer.Job(0),
            "\x1b\x40\x1b\x74\x13"
            "Order 1024\n"s +
                std::string(kFeedCut));
}

TEST(ReceiptJobs, ChineseOnAPC858TicketIsDrawnNotQuestionMarks) {
  ticket_preview::FreeTypeFonts fonts(ticket_preview::FindFontFiles());
  if (!fonts.HasMonospace() || !fonts.HasCJK())
    GTEST_SKIP() << "a monospace or CJK font is missing";
  Rig rig;
  AgentJob job = Job("chinese");
  job.preview_lines = {"Total 5 \xe2\x82\xac", "\xe4\xb8\xad\xe6\x96\x87 Tea", "end"};
  ASSERT_EQ(rig.Process(job), JobOutcome::Printed);
  const std::optional<std::string> sent = rig.printer.Job(0);
  ASSERT_TRUE(sent.has_value());
  // Lines that fit stay text.
  EXPECT_TRUE(
      sent->starts_with("\x1b\x40\x1b\x74\x13"
                        "Total 5 \xd5\n"s));
  EXPECT_TRUE(sent->ends_with("end\n"s + std::string(kFeedCut)));

  // The Chinese line prints as the printer's own Chinese font mode would print it (FS &, the
  // characters in GB18030, FS .), with the same glyphs the previews use.
  const std::string in_printer_font =
      "\x1b\x40\x1b\x74\x13"
      "Total 5 \xd5\n"
      "\x1c&\xd6\xd0\xce\xc4\x1c. Tea\nend\n"s +
      std::string(kFeedCut);
  const images::MonoBitmap got = ticket_preview::RenderTicket(*sent, escpos::kDots80mm, fonts);
  const images::MonoBitmap want =
      ticket_preview::RenderTicket(in_printer_font, escpos::kDots80mm, fonts);
  EXPECT_TRUE(got == want) << Diff(got, want);
  EXPECT_GT(InkColumns(got, 0, escpos::kLinePitch, 48, std::int64_t{2} * escpos::kLinePitch).first,
            -1);
}

}  // namespace
}  // namespace tarnwick::poller
