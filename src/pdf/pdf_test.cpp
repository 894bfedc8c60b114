/*
 * Takes whole documents through RenderPDF, from normalizing and planning to the finished file, and
 * inspects the parsed objects. Op and Roll80 build small receipts, Render unwraps the result and
 * PageContent unpacks what a page paints. Some tests need just the parser; those that read text,
 * barcodes or QR codes back depend on outside tools and are skipped where these do not run.
 */
#include "pdf/pdf.h"

#include <gtest/gtest.h>

#include "pdf/pdf_testing.h"

namespace tarnwick::pdf {

using document::BuildLocalTestDocument;
using document::Document;
using document::IRCopy;
using document::IROp;
using document::NormalizedDocument;
using images::GreyBitmap;
using layout::PictureSource;

namespace {

using testing::ParsePdf;
using testing::StreamData;

IROp Op(std::string name, std::string text = {}) {
  IROp o;
  o.op = std::move(name);
  o.text = text;
  // Text operations read the text and symbols the value, so one argument fills both. The copy has
  // to come before the move, which may leave the string empty.
  o.value = std::move(text);
  return o;
}

// 80 mm at 203 dpi is 639 dots, or 226.64 pt, and the 2 mm margin is 16 dots, the 5.67 pt at which
// text starts.
NormalizedDocument Roll80(std::vector<IRCopy> copies) {
  Document d;
  d.paper_size = "80mm";
  d.paper_width_mm = 80;
  d.margin_mm = 2;
  d.font_size_px = 12;
  d.copies = std::move(copies);
  return Normalize(std::move(d));
}

std::string Render(const NormalizedDocument& doc, const PictureSource& pictures = {}) {
  auto pdf = RenderPDF(doc, pictures);
  EXPECT_TRUE(pdf);
  // A failed render is recorded above and gives an empty string, so the optional result is never
  // read without a value.
  return pdf ? *pdf : std::string();
}

std::string PageContent(const testing::ParsedPDF& p, std::int64_t page_obj) {
  const std::string& body = p.bodies.at(page_obj);
  return StreamData(p.bodies.at(testing::ParseInt(body.substr(body.find("/Contents ") + 10))));
}

TEST(RenderPDF, DocumentWithoutCopiesIsOneBlankPage) {
  const std::string pdf = Render(Roll80({}));
  const auto p = ParsePdf(pdf);
  ASSERT_EQ(p.error, "");
  EXPECT_EQ(p.size, 8);
  // Having no copies ends like an empty page list: the page tree still has one entry, with the
  // background as its sole content.
  EXPECT_EQ(p.bodies.at(2), "<< /Type /Pages /Kids [ 7 0 R ] /Count 1 >>");
  EXPECT_EQ(PageContent(p, 7), "1 1 1 rg 0 0 226.64 113.50 re f\n");
  if (testing::OraclesRunHere()) {
    EXPECT_EQ(testing::QpdfCheck(pdf), "");
  }
}

TEST(RenderPDF, PlansRollPaperAtTwoHundredThreeDPI) {
  const auto p = ParsePdf(Render(Roll80({IRCopy{.copy_index = 1, .ops = {Op("text", "Hello")}}})));
  ASSERT_EQ(p.error, "");
  EXPECT_NE(p.bodies.at(7).find("/MediaBox [0 0 226.64 113.50]"), std::string::npos);
  // The 12 px document font is planned at 24 dots, hence 8.51 pt.
  EXPECT_EQ(PageContent(p, 7),
            "1 1 1 rg 0 0 226.64 113.50 re f\n"
            "0 0 0 rg BT /F1 8.51 Tf 5.67 100.84 Td (Hello) Tj ET\n");
}

TEST(RenderPDF, BuiltInTestDocumentPassesTheOracles) {
  if (!testing::OraclesRunHere()) GTEST_SKIP() << testing::kNoOracles;
  const std::string pdf = Render(BuildLocalTestDocument("Office Printer", "agent-42"));
  const auto p = ParsePdf(pdf);
  ASSERT_EQ(p.error, "");
  EXPECT_EQ(testing::QpdfCheck(pdf), "");
  for (const auto& [n, body] : p.bodies) {
    // The space after /Page matters: without it the page tree, whose type is /Pages, would match
    // as well.
    if (body.starts_with("<< /Type /Page ")) {
      EXPECT_NE(body.find("/MediaBox [0 0 289.06 430.94]"), std::string::npos) << n;
    }
  }
  const std::string txt = testing::PdfToText(pdf);
  for (std::string_view want : {"PACKING SLIP", "Office Printer", "agent-42", "Caf\xC3\xA9",
                                "EUR \xE2\x82\xAC", "ORDER #TK-1024"}) {
    EXPECT_NE(txt.find(want), std::string::npos) << want << " in\n" << txt;
  }
  const std::string symbols = testing::ScanSymbols(pdf);
  EXPECT_NE(symbols.find("CODE-128:TK-1024"), std::string::npos) << symbols;
  EXPECT_NE(symbols.find("QR-Code:https://tarnwick.app"), std::string::npos) << symbols;
}

TEST(RenderPDF, OneImageObjectServesEveryCopy) {
  auto logo = std::make_shared<GreyBitmap>(2, 2);
  logo->dots.assign(4, 0);
  std::vector<std::string> asked;
  const PictureSource pictures =
      [&](std::string_view url) -> Result<std::shared_ptr<const GreyBitmap>> {
    asked.emplace_back(url);
    // A picture that cannot be fetched must not fail the document: Render still expects a file.
    if (url == "https://shop.test/fail.png") return Fail("logo HTTP 404");
    return logo;
  };
  IROp image = Op("image");
  image.url = "https://shop.test/logo.png";
  IROp broken = Op("image");
  broken.url = "https://shop.test/fail.png";
  std::vector<IRCopy> copies;
  for (int i = 1; i <= 3; ++i) copies.push_back({.copy_index = i, .ops = {image, broken}});
  const std::string pdf = Render(Roll80(copies), pictures);
  const auto p = ParsePdf(pdf);
  ASSERT_EQ(p.error, "");
  // Three copies with two image operations each ask six times, so the source is called again for a
  // repeated URL, including the one that failed. Reuse happens later, because the source returns
  // the same bitmap each time.
  EXPECT_EQ(asked.size(), 6u);
  int images = 0, references = 0;
  for (const auto& [n, body] : p.bodies) {
    if (body.starts_with("<< /Type /XObject /Subtype /Image")) ++images;
    // The closing brackets right after /Im1 make sure that the failed picture left no second image
    // on the page.
    if (body.find("/XObject << /Im1 6 0 R >>") != std::string::npos) ++references;
  }
  EXPECT_EQ(images, 1);
  // One page for each copy, all pointing at object 6.
  EXPECT_EQ(references, 3);
  if (testing::OraclesRunHere()) {
    EXPECT_EQ(testing::QpdfCheck(pdf), "");
  }
}

TEST(RenderPDF, ReceiptSymbolsReadBack) {
  if (!testing::OraclesRunHere()) GTEST_SKIP() << testing::kNoOracles;
  IROp barcode = Op("barcode", "ORDER-20261220");
  IROp qr = Op("qr", "https://shop.test/orders/1024?key=abc");
  IROp small_qr = Op("qr", "TK");
  // A short value at the small size checks that the smaller symbol can still be scanned.
  small_qr.size = "sm";
  const std::string pdf =
      Render(Roll80({IRCopy{.copy_index = 1, .ops = {barcode, Op("spacer"), qr, small_qr}}}));
  EXPECT_EQ(testing::QpdfCheck(pdf), "");
  const std::string symbols = testing::ScanSymbols(pdf);
  EXPECT_NE(symbols.find("CODE-128:ORDER-20261220"), std::string::npos) << symbols;
  EXPECT_NE(symbols.find("QR-Code:https://shop.test/orders/1024?key=abc"), std::string::npos)
      << symbols;
  // The newline marks the end of the scanned value, so a longer one starting with TK would not
  // match.
  EXPECT_NE(symbols.find("QR-Code:TK\n"), std::string::npos) << symbols;
}

}  // namespace
}  // namespace tarnwick::pdf
