/*
 * Renders small documents to PDF and checks the result at two levels: exact object bodies and page
 * content read with parsePDF, and the verdict of outside tools on validity, text and symbols. The
 * helpers build a document for 80 mm paper, render it and fetch a page's content stream by object
 * number. Some tests name objects by number, such as 7 for the page, so they depend on the order
 * in which the renderer writes its objects.
 */
#include "gdi/pdf.h"

#include <gtest/gtest.h>

#include "gdi/pdf_testing.h"

namespace tarnwick::gdi {
namespace {

using testing::parsePDF;
using testing::streamData;

// Fills Text and Value alike, so one helper serves text operations and symbols. Text must be
// copied before the string is moved into Value; the other way round it would copy a moved-from
// string.
IROp op(std::string name, std::string text = {}) {
  IROp o;
  o.Op = std::move(name);
  o.Text = text;
  o.Value = std::move(text);
  return o;
}

Document roll80(std::vector<IRCopy> copies) {
  Document d;
  d.PaperSize = "80mm";
  d.PaperWidthMM = 80;
  d.MarginMM = 2;
  d.FontSizePx = 12;
  d.Copies = std::move(copies);
  return d;
}

// A failed render is reported and returns an empty string, so the caller's parse check fails
// instead of an empty result being dereferenced.
std::string render(const Document& doc, const PictureSource& pictures = {}) {
  auto pdf = RenderPDF(doc, pictures);
  EXPECT_TRUE(pdf);
  return pdf ? *pdf : std::string();
}

// Follows the page's /Contents reference to its stream. The 10 skips "/Contents " to the object
// number behind it. The body must hold that key, and at() throws when an object does not exist.
std::string pageContent(const testing::ParsedPDF& p, std::int64_t page_obj) {
  const std::string& body = p.bodies.at(page_obj);
  return streamData(p.bodies.at(testing::parseInt(body.substr(body.find("/Contents ") + 10))));
}

TEST(RenderPDF, DocumentWithoutCopiesIsOneBlankPage) {
  const std::string pdf = render(roll80({}));
  const auto p = parsePDF(pdf);
  ASSERT_EQ(p.error, "");
  EXPECT_EQ(p.size, 8);
  EXPECT_EQ(p.bodies.at(2), "<< /Type /Pages /Kids [ 7 0 R ] /Count 1 >>");
  // The content is nothing but the white fill of the whole page.
  EXPECT_EQ(pageContent(p, 7), "1 1 1 rg 0 0 226.64 113.50 re f\n");
  EXPECT_EQ(testing::qpdfCheck(pdf), "");
}

TEST(RenderPDF, PlansRollPaperAtTwoHundredThreeDPI) {
  // Dots become points by 72 / 203: the 639 dots of 80 mm give 226.64, the 24-dot font gives 8.51
  // and the 16-dot margin gives 5.67.
  const auto p = parsePDF(render(roll80({IRCopy{.CopyIndex = 1, .Ops = {op("text", "Hello")}}})));
  ASSERT_EQ(p.error, "");
  EXPECT_NE(p.bodies.at(7).find("/MediaBox [0 0 226.64 113.50]"), std::string::npos);
  EXPECT_EQ(pageContent(p, 7),
            "1 1 1 rg 0 0 226.64 113.50 re f\n"
            "0 0 0 rg BT /F1 8.51 Tf 5.67 100.84 Td (Hello) Tj ET\n");
}

TEST(RenderPDF, BuiltInTestDocumentPassesTheOracles) {
  const std::string pdf = render(BuildLocalTestDocument("Office Printer", "agent-42"));
  const auto p = parsePDF(pdf);
  ASSERT_EQ(p.error, "");
  EXPECT_EQ(testing::qpdfCheck(pdf), "");
  for (const auto& [n, body] : p.bodies) {
    // The blank after /Page keeps the /Pages object out, which has no such MediaBox. The expected
    // box is 815 x 1215 dots, that is 4 x 6 inch paper, in points.
    if (body.starts_with("<< /Type /Page ")) {
      EXPECT_NE(body.find("/MediaBox [0 0 289.06 430.94]"), std::string::npos) << n;
    }
  }
  const std::string txt = testing::pdfToText(pdf);
  for (std::string_view want : {"PACKING SLIP", "Office Printer", "agent-42", "Caf\xC3\xA9",
                                "EUR \xE2\x82\xAC", "ORDER #TK-1024"}) {
    EXPECT_NE(txt.find(want), std::string::npos) << want << " in\n" << txt;
  }
  const std::string symbols = testing::scanSymbols(pdf);
  EXPECT_NE(symbols.find("CODE-128:TK-1024"), std::string::npos) << symbols;
  EXPECT_NE(symbols.find("QR-Code:https://tarnwick.app"), std::string::npos) << symbols;
}

TEST(RenderPDF, OneImageObjectServesEveryCopy) {
  auto logo = std::make_shared<BGRBitmap>();
  // Two pixels take 6 bytes, and the row is padded to 8, so two rows fill 16 bytes.
  logo->Width = 2, logo->Height = 2, logo->Stride = 8;
  logo->Pixels.assign(16, 0);
  std::vector<std::string> asked;
  const PictureSource pictures =
      [&](std::string_view url) -> Result<std::shared_ptr<const BGRBitmap>> {
    asked.emplace_back(url);
    // One of the two pictures fails on purpose: its operation must draw nothing while the rest of
    // the document still renders.
    if (url == "https://shop.test/fail.png") return Fail("logo HTTP 404");
    return logo;
  };
  IROp image = op("image");
  image.URL = "https://shop.test/logo.png";
  IROp broken = op("image");
  broken.URL = "https://shop.test/fail.png";
  std::vector<IRCopy> copies;
  for (int i = 1; i <= 3; ++i) copies.push_back({.CopyIndex = i, .Ops = {image, broken}});
  const std::string pdf = render(roll80(copies), pictures);
  const auto p = parsePDF(pdf);
  ASSERT_EQ(p.error, "");
  // Three copies with two image operations each ask six times. The source is called for each
  // operation, so saving repeated downloads is left to the source.
  EXPECT_EQ(asked.size(), 6u);
  int images = 0, references = 0;
  for (const auto& [n, body] : p.bodies) {
    if (body.starts_with("<< /Type /XObject /Subtype /Image")) ++images;
    if (body.find("/XObject << /Im1 6 0 R >>") != std::string::npos) ++references;
  }
  // The three copies share one image object, and each of the three pages refers to it. The sharing
  // rests on the source returning the same bitmap each time.
  EXPECT_EQ(images, 1);
  EXPECT_EQ(references, 3);
  EXPECT_EQ(testing::qpdfCheck(pdf), "");
}

TEST(RenderPDF, ReceiptSymbolsReadBack) {
  IROp barcode = op("barcode", "ORDER-20261220");
  IROp qr = op("qr", "https://shop.test/orders/1024?key=abc");
  IROp small_qr = op("qr", "TK");
  small_qr.Size = "sm";
  const std::string pdf =
      render(roll80({IRCopy{.CopyIndex = 1, .Ops = {barcode, op("spacer"), qr, small_qr}}}));
  EXPECT_EQ(testing::qpdfCheck(pdf), "");
  const std::string symbols = testing::scanSymbols(pdf);
  EXPECT_NE(symbols.find("CODE-128:ORDER-20261220"), std::string::npos) << symbols;
  EXPECT_NE(symbols.find("QR-Code:https://shop.test/orders/1024?key=abc"), std::string::npos)
      << symbols;
  // The line break at the end proves that the value stops after TK and is not the start of a
  // longer one.
  EXPECT_NE(symbols.find("QR-Code:TK\n"), std::string::npos) << symbols;
}

}  // namespace
}  // namespace tarnwick::gdi
