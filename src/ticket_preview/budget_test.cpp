// Receipts that would cost too much to draw, drawn within a budget.
#include "ticket_preview/budget.h"

#include <gtest/gtest.h>

#include <string>

#include "ticket_preview/fonts.h"
#include "ticket_preview/interpreter.h"
#include "ticket_preview/preview_testing.h"
#include "ticket_preview/ticket_preview.h"

namespace tarnwick::ticket_preview {
namespace {

using testing::Bytes;

const BoxFonts kBoxes;
constexpr std::size_t kThreeMB = 3 << 20;

std::string Repeated(std::string head, const std::string& each, std::size_t size = kThreeMB) {
  while (head.size() + each.size() <= size) head += each;
  return head;
}

// Barcodes 255 dots tall whose 85 characters at 6 dots a module are far wider than the paper.
std::string WideBarcodes() {
  return Repeated(Bytes({0x1D, 'w', 6, 0x1D, 'h', 255}),
                  Bytes({0x1D, 'k', 4}) + std::string(85, 'M') + Bytes({0}));
}

// QR codes of 300 bytes at 16 dots a module: 912 dots square on 384-dot paper.
std::string WideQRCodes() {
  return Repeated("", testing::QRCommands(std::string(300, 'Q'), 16, '0'));
}

TEST(PreviewBudgetTest, SymbolsWiderThanThePaperEndTheRender) {
  // The symbols would need megabytes each; a budget far smaller holds, because none is drawn.
  PreviewLimits limits = kPreviewLimits;
  limits.dots = 1 << 20;
  const struct {
    const char* name;
    std::string receipt;
    int dots;
  } kCases[] = {{"barcodes", WideBarcodes(), kDots80mm}, {"QR codes", WideQRCodes(), kDots58mm}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    PreviewBudget budget(limits);
    const auto png = RenderTicketPNG(c.receipt, c.dots, kBoxes, budget);
    ASSERT_FALSE(png.has_value());
    EXPECT_EQ(png.error().kind, ErrorKind::TooLarge);
    EXPECT_EQ(png.error().message,
              "preview too large: the receipt has more to draw than 200 ordinary receipts "
              "together");
    EXPECT_LE(budget.Work(), limits.work);
  }
}

TEST(PreviewBudgetTest, ASymbolWiderThanThePaperIsSkippedBeforeItIsDrawn) {
  PreviewLimits limits = kPreviewLimits;
  limits.dots = 100'000;  // far less than either symbol
  const std::string after = "A\n";
  const MonoBitmap just_a = RenderTicket(after, kDots58mm, kBoxes);
  const struct {
    const char* name;
    std::string bytes;
  } kCases[] = {
      {"QR code", testing::QRCommands(std::string(300, 'Q'), 16, '0')},
      {"barcode", Bytes({0x1D, 'w', 6, 0x1D, 'k', 4}) + std::string(85, 'M') + Bytes({0})},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    PreviewBudget budget(limits);
    EXPECT_EQ(Interpret(c.bytes + after, kDots58mm, kMaxTicketHeight, kBoxes, budget), just_a);
    EXPECT_FALSE(budget.Failed()) << budget.Failure().message;
  }
}

TEST(PreviewBudgetTest, OrdinaryReceiptsFitEvenAtTheRollsFullLength) {
  PreviewBudget one;
  const std::string receipt = testing::TypicalReceipt();
  ASSERT_TRUE(RenderTicketPNG(receipt, kDots80mm, kBoxes, one).has_value());
  EXPECT_LT(one.Work(), 2 * kTypicalReceiptWork);
  EXPECT_GT(one.Work(), kTypicalReceiptWork / 2);

  // Receipts to 3 MB run the roll to its cap: drawn, not refused.
  PreviewBudget many;
  const auto png = RenderTicketPNG(Repeated("", receipt), kDots80mm, kBoxes, many);
  ASSERT_TRUE(png.has_value()) << png.error().message;
  EXPECT_EQ(testing::DecodePNG(*png).height, kMaxTicketHeight + 10);
}

TEST(PreviewBudgetTest, ARollTooLargeToHold) {
  // 255-line feeds on the widest paper: the roll would pass 32 MiB before its cap.
  PreviewBudget budget;
  const auto png = RenderTicketPNG(Repeated("", Bytes({0x1B, 'd', 255}) + "A", 4000), kMaxDotsWide,
                                   kBoxes, budget);
  ASSERT_FALSE(png.has_value());
  EXPECT_EQ(png.error().kind, ErrorKind::TooLarge);
  EXPECT_EQ(png.error().message,
            "preview too large: the picture would need more than 32 MiB of memory");
}

TEST(PreviewBudgetTest, CancelledRendersStop) {
  int asked = 0;
  PreviewBudget budget(kNoPreviewLimits, [&asked] { return ++asked > 1; });  // gone after a bit
  const auto png =
      RenderTicketPNG(Repeated("", testing::TypicalReceipt()), kDots80mm, kBoxes, budget);
  ASSERT_FALSE(png.has_value());
  EXPECT_EQ(png.error().message, "preview stopped: nobody is waiting for it any more");
  EXPECT_NE(png.error().kind, ErrorKind::TooLarge);
  EXPECT_EQ(asked, 2);
  EXPECT_LT(budget.Work(), 3 * PreviewBudget::kCheckEvery);
  EXPECT_FALSE(budget.Take(0));  // a failed budget stays failed
}

}  // namespace
}  // namespace tarnwick::ticket_preview
