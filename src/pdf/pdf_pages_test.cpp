/*
 * Builds pages from hand-made draw commands, renders them with RenderPagesToPdf and reads the file
 * back, so the checks are on PDF objects and painting operators rather than on pixels. Small
 * builders make the commands; Render parses the file and gathers the page objects from the page
 * tree, and Rendered follows a page to its unpacked content stream. Commands count dots down from
 * the top, while PDF counts points up from the bottom, so an expected vertical figure is the page
 * height less dots x 72 / 203. The checks that call outside tools run only where OraclesRunHere
 * allows them.
 */
#include "pdf/pdf_pages.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include "pdf/pdf_image.h"
#include "pdf/pdf_testing.h"
#include "pdf/pdf_writer.h"

namespace tarnwick::pdf {

using images::GreyBitmap;
using layout::DrawCmd;
using layout::DrawCmdKind;
using layout::Page;

namespace {

using testing::ParsePdf;
using testing::StreamData;

constexpr std::int64_t kRoll80WidthPx = 639;
// 639 dots give the 226.64 pt width seen below. The height of 7193 never shows up in an expected
// MediaBox, since a continuous page takes its height from its content.
const PDFPageGeometry kRoll80{kRoll80WidthPx, 7193, true, 2};
// Fixed paper: 815 x 1215 dots come out as 289.06 x 430.94 pt, whatever the page holds.
const PDFPageGeometry kLabel4x6{815, 1215, false, 3};

// One number serves as both box height and font height. The width is not measured from the string;
// it is what sets the length of an underline.
DrawCmd Text(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t height_px,
             std::string s) {
  DrawCmd c;
  c.kind = DrawCmdKind::Text;
  c.x = x, c.y = y, c.w = w, c.h = height_px;
  c.font.height_px = height_px;
  c.text = std::move(s);
  return c;
}

DrawCmd Bitmap(std::shared_ptr<const GreyBitmap> b, std::int64_t y) {
  DrawCmd c;
  c.kind = DrawCmdKind::Bitmap;
  c.x = 16, c.y = y, c.w = 100, c.h = 50;
  c.bitmap = std::move(b);
  return c;
}

// Leaves thickness at its default, so tests that care about the stroke width set it afterwards.
DrawCmd Shape(DrawCmdKind kind, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h) {
  DrawCmd c;
  c.kind = kind;
  c.x = x, c.y = y, c.w = w, c.h = h;
  return c;
}

DrawCmd Line(std::int64_t x, std::int64_t y, std::int64_t x2, std::int64_t y2,
             std::int64_t thickness) {
  DrawCmd c = Shape(DrawCmdKind::Line, x, y, 0, 0);
  c.x2 = x2, c.y2 = y2, c.thickness = thickness;
  return c;
}

// Each call makes a new bitmap. A height of 0 gives an empty picture, which the sharing test uses
// as one that must not be painted.
std::shared_ptr<const GreyBitmap> Grey(int w, int h, std::uint8_t v) {
  auto b = std::make_shared<GreyBitmap>(w, h);
  std::fill(b->dots.begin(), b->dots.end(), v);
  return b;
}

// Content stream of page `index` (0-based), found through the page tree.
struct Rendered {
  std::string pdf;
  testing::ParsedPDF parsed;
  std::vector<std::int64_t> page_objs;

  // at() throws on a page index or object number that is not there, so a wrong number fails the
  // test instead of reading something else.
  std::string PageBody(std::size_t i) const { return parsed.bodies.at(page_objs.at(i)); }
  // Goes from the page to its content through the reference: in "/Contents 6 0 R" the number
  // starts 10 characters after the slash, and object 6 is then unpacked.
  std::string Content(std::size_t i) const {
    const std::string body = PageBody(i);
    const auto at = body.find("/Contents ");
    return StreamData(parsed.bodies.at(testing::ParseInt(body.substr(at + 10))));
  }
};

Rendered Render(const std::vector<Page>& pages, const PDFPageGeometry& geo) {
  Rendered r;
  r.pdf = RenderPagesToPdf(pages, geo);
  r.parsed = ParsePdf(r.pdf);
  // EXPECT rather than ASSERT, because ASSERT can only be used in functions returning void. A test
  // goes on after a parse error, but is already marked as failed.
  EXPECT_EQ(r.parsed.error, "");
  const std::string kids = r.parsed.bodies.at(2);
  // Walks the Kids array by text. In "[ 7 0 R ]" the position starts on the 7, then moves 5
  // characters past the start of " 0 R " and lands on the closing bracket, which ends the loop.
  // Page order is therefore the order in the tree.
  for (std::size_t at = kids.find("[ ") + 2; at < kids.size() && kids[at] != ']';) {
    r.page_objs.push_back(testing::ParseInt(std::string_view(kids).substr(at)));
    at = kids.find(" 0 R ", at) + 5;
  }
  return r;
}

TEST(RenderPagesToPDF, WorkedHelloPageIsByteExact) {
  Page page;
  page.commands.push_back(Text(16, 16, 55, 24, "Hello"));
  const auto r = Render({page}, kRoll80);
  ASSERT_EQ(r.page_objs, std::vector<std::int64_t>{7});
  // Objects 1 to 7 are the catalog, the page tree, three fonts, the content and the page; the size
  // of 8 also counts object 0.
  EXPECT_EQ(r.parsed.size, 8);
  EXPECT_EQ(r.parsed.bodies.at(1), "<< /Type /Catalog /Pages 2 0 R >>");
  EXPECT_EQ(r.parsed.bodies.at(2), "<< /Type /Pages /Kids [ 7 0 R ] /Count 1 >>");
  EXPECT_EQ(r.parsed.bodies.at(3),
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  EXPECT_EQ(r.parsed.bodies.at(5),
            "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>");
  EXPECT_EQ(r.PageBody(0),
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 226.64 113.50] /Resources << /Font << "
            "/F1 3 0 R /F2 4 0 R /F3 5 0 R >> >> /Contents 6 0 R >>");
  // The numbers from the command: x 16 is 5.67 pt and 24 dots are an 8.51 pt font. The top of the
  // text is at 113.50 - 5.67 = 107.82 pt before rounding, and the baseline lies 0.82 of the font
  // size lower, at 100.84.
  EXPECT_EQ(r.Content(0),
            "1 1 1 rg 0 0 226.64 113.50 re f\n"
            "0 0 0 rg BT /F1 8.51 Tf 5.67 100.84 Td (Hello) Tj ET\n");

  // The underline adds a stroke after the text and leaves the text operators alone. It runs 55
  // dots (19.51 pt) from 5.67 to 25.18, at 0.14 of the font size below the baseline.
  page.commands[0].font.underline = true;
  EXPECT_EQ(Render({page}, kRoll80).Content(0),
            "1 1 1 rg 0 0 226.64 113.50 re f\n"
            "0 0 0 rg BT /F1 8.51 Tf 5.67 100.84 Td (Hello) Tj ET\n"
            "q 0 0 0 RG 0.6 w 5.67 99.65 m 25.18 99.65 l S Q\n");
}

TEST(RenderPagesToPDF, NoPagesGiveOneBlankPage) {
  const auto r = Render({}, kRoll80);
  ASSERT_EQ(r.page_objs.size(), 1u);
  EXPECT_EQ(r.parsed.size, 8);
  // The white background is still painted, at the 320 dot minimum height (113.50 pt).
  EXPECT_EQ(r.Content(0), "1 1 1 rg 0 0 226.64 113.50 re f\n");
}

TEST(RenderPagesToPDF, PaintsEachKindWithItsTemplate) {
  DrawCmd fill = Shape(DrawCmdKind::FillRect, 16, 100, 607, 36);
  DrawCmd frame = Shape(DrawCmdKind::StrokeRect, 16, 100, 607, 36);
  frame.thickness = 2;
  DrawCmd thin_frame = frame;
  // Thickness 0 must still be visible: it is drawn one dot wide, 0.35 pt. The rule below relies on
  // the same minimum.
  thin_frame.thickness = 0;
  DrawCmd rule = Line(16, 200, 623, 260, 0);
  DrawCmd dashed = rule;
  dashed.dashed = true;
  dashed.thickness = 2;
  DrawCmd bold = Text(16, 300, 40, 12, "B");
  bold.font.bold = true;
  DrawCmd mono = Text(16, 300, 40, 24, "M");
  // Mono wins over bold: with both set, the text is expected in /F3, the Courier font, not in /F2.
  mono.font.mono = true;
  mono.font.bold = true;
  // Inverted text is white, and so is its underline. The text command paints no dark background of
  // its own, so that has to come from another command.
  DrawCmd inverted = Text(24, 30, 454, 42, "2x2");
  inverted.invert = true;
  inverted.font.underline = true;
  // Empty text emits nothing, not even the underline it asks for; the expected content ends with
  // the inverted text.
  DrawCmd empty_text = Text(16, 300, 0, 24, "");
  empty_text.font.underline = true;

  Page page;
  // Painting follows the order of the commands, so the expected lines can be read off against this
  // list. The first rectangle ends at 100 + 36 = 136 dots, which is 48.24 pt down, hence its lower
  // edge at 382.70.
  page.commands = {fill, frame, thin_frame, rule, dashed, bold, mono, inverted, empty_text};
  const auto r = Render({page}, kLabel4x6);
  EXPECT_EQ(r.Content(0),
            "1 1 1 rg 0 0 289.06 430.94 re f\n"
            "0 0 0 rg 5.67 382.70 215.29 12.77 re f\n"
            "0 0 0 RG 0.71 w 5.67 382.70 215.29 12.77 re S\n"
            "0 0 0 RG 0.35 w 5.67 382.70 215.29 12.77 re S\n"
            // Y2 is ignored: rules are horizontal at Y; the stroke's top edge lies on Y.
            "q 0 0 0 RG 0.35 w 5.67 359.82 m 220.97 359.82 l S Q\n"
            "q 0 0 0 RG 0.71 w [3 2] 0 d 5.67 359.65 m 220.97 359.65 l S Q\n"
            // 12 px is below 5 pt and prints at 5 pt.
            "0 0 0 rg BT /F2 5.00 Tf 5.67 320.43 Td (B) Tj ET\n"
            "0 0 0 rg BT /F3 8.51 Tf 5.67 317.55 Td (M) Tj ET\n"
            "1 1 1 rg BT /F1 14.90 Tf 8.51 408.08 Td (2x2) Tj ET\n"
            "q 1 1 1 RG 0.6 w 8.51 405.99 m 169.54 405.99 l S Q\n");
  EXPECT_NE(r.PageBody(0).find("/MediaBox [0 0 289.06 430.94]"), std::string::npos);
}

TEST(RenderPagesToPDF, ContinuousPagesTakeTheirOwnHeight) {
  struct Case {
    const char* name;
    DrawCmd cmd;
    std::string_view media;
  };
  // With a 2 mm margin (16 dots) and 4 mm more (32 dots), content ending at 1000 gives 1048 dots,
  // or 371.70 pt. The line reaches the same edge as 996 + 4: its y2 counts for the height although
  // painting ignores it.
  const Case kCases[] = {
      {"content ends at 1000", Shape(DrawCmdKind::FillRect, 0, 900, 0, 100), "[0 0 226.64 371.70]"},
      {"short content keeps 320 px", Text(16, 16, 55, 24, "x"), "[0 0 226.64 113.50]"},
      {"line end counts with its thickness", Line(0, 10, 0, 996, 4), "[0 0 226.64 371.70]"},
  };
  std::vector<Page> pages;
  for (const auto& c : kCases) pages.push_back(Page{.commands = {c.cmd}});
  const auto r = Render(pages, kRoll80);
  ASSERT_EQ(r.page_objs.size(), std::size(kCases));
  for (std::size_t i = 0; i < std::size(kCases); ++i) {
    SCOPED_TRACE(kCases[i].name);
    EXPECT_NE(r.PageBody(i).find(kCases[i].media), std::string::npos) << r.PageBody(i);
  }
  const Page ends_at_1000{.commands = {Shape(DrawCmdKind::Text, 0, 1000, 0, 0)}};
  // Without content the lowest edge is taken as 16 + 60 = 76 dots; adding 16 and 32 gives 124, so
  // the 320 minimum applies.
  EXPECT_EQ(ContinuousPageHeightPx(Page{}, 2), 320);
  EXPECT_EQ(ContinuousPageHeightPx(ends_at_1000, 2), 1048);  // 4 mm beyond the 2 mm margin
  EXPECT_EQ(ContinuousPageHeightPx(ends_at_1000, 0), 1032);  // 4 mm is 32 dots
}

TEST(RenderPagesToPDF, FixedPagesKeepThePaperHeight) {
  // The rectangle's bottom is at 5010 dots, 1776.95 pt down a page of 430.94 pt, which puts its
  // lower edge at -1346.01.
  Page tall{.commands = {Shape(DrawCmdKind::FillRect, 0, 5000, 0, 10)}};
  const auto r = Render({tall, Page{}}, kLabel4x6);
  ASSERT_EQ(r.page_objs.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_NE(r.PageBody(i).find("/MediaBox [0 0 289.06 430.94]"), std::string::npos);
  }
  // Content past the bottom is placed anyway, at a negative position.
  EXPECT_NE(r.Content(0).find("re f\n0 0 0 rg 0.00 -1346.01 0.00 3.55 re f\n"), std::string::npos);
}

TEST(RenderPagesToPDF, SharesOneImageObjectPerBitmap) {
  const auto logo = Grey(4, 2, 200);
  const auto other = Grey(5, 1, 10);
  const auto empty = Grey(3, 0, 0);
  // The same logo pointer is used twice here and again on the two later pages, so one object has
  // to serve repeats within a page as well as across pages.
  Page first{.commands = {Bitmap(logo, 16), Bitmap(logo, 80)}};
  Page second{.commands = {Bitmap(empty, 16), Bitmap(logo, 16), Bitmap(other, 80)}};
  Page third{.commands = {Bitmap(logo, 16), Bitmap(nullptr, 90)}};
  const auto r = Render({first, second, third}, kRoll80);

  // 6 Im1, 7 content, 8 page; 9 Im2, 10 content, 11 page; 12 content, 13 page.
  EXPECT_EQ(r.page_objs, (std::vector<std::int64_t>{8, 11, 13}));
  EXPECT_EQ(r.parsed.size, 14);
  // An image is written ahead of the content of the first page that paints it. Its name holds for
  // the whole file, yet a page lists just the images it paints: the third page names /Im1 and not
  // /Im2.
  EXPECT_NE(r.PageBody(0).find(">> /XObject << /Im1 6 0 R >> >> /Contents 7 0 R"),
            std::string::npos);
  EXPECT_NE(r.PageBody(1).find(" /XObject << /Im1 6 0 R /Im2 9 0 R >> >>"), std::string::npos);
  EXPECT_NE(r.PageBody(2).find(" /XObject << /Im1 6 0 R >> >>"), std::string::npos);
  EXPECT_TRUE(r.parsed.bodies.at(6).starts_with(
      "<< /Type /XObject /Subtype /Image /Width 4 /Height 2 /ColorSpace /DeviceRGB "
      "/BitsPerComponent 8 /Filter /FlateDecode /Length "));
  // 4 x 2 dots with three equal samples each make 24 bytes. The parentheses matter, as braces
  // would build a string from a list of characters.
  EXPECT_EQ(StreamData(r.parsed.bodies.at(6)), std::string(4uz * 2 * 3, char(200)));
  // The empty and the absent bitmap paint nothing.
  EXPECT_EQ(r.Content(1),
            "1 1 1 rg 0 0 226.64 113.50 re f\n"
            "q 35.47 0 0 17.73 5.67 90.09 cm /Im1 Do Q\n"
            "q 35.47 0 0 17.73 5.67 67.39 cm /Im2 Do Q\n");
  if (testing::OraclesRunHere()) {
    EXPECT_EQ(testing::QpdfCheck(r.pdf), "");
  }
}

TEST(RenderPagesToPDF, AbsurdCoordinatesNeitherOverflowNorCrash) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  Page page;
  // Position plus size at these limits goes beyond 64 bits, and signed overflow is undefined in
  // C++. The values themselves are not checked, just that the file parses and the page has
  // content.
  for (std::int64_t v : {kMax, kMin, std::int64_t{-1}}) {
    for (auto kind : {DrawCmdKind::FillRect, DrawCmdKind::StrokeRect, DrawCmdKind::Line,
                      DrawCmdKind::Text, DrawCmdKind::Bitmap}) {
      DrawCmd c = Shape(kind, v, v, v, v);
      c.x2 = c.y2 = c.thickness = v;
      c.font.height_px = v;
      c.font.underline = true;
      c.text = "x";
      c.bitmap = Grey(1, 1, 0);
      page.commands.push_back(c);
    }
  }
  const auto r = Render({page}, kRoll80);
  ASSERT_EQ(r.page_objs.size(), 1u);
  EXPECT_FALSE(r.Content(0).empty());
}

TEST(EncodePDFImageObject, WritesGreyRowsTopDownAsRGB) {
  // 2 x 2 grey levels, top row 1 2, bottom row 3 4: each written as three equal samples.
  GreyBitmap b(2, 2);
  b.dots = {1, 2, 3, 4};
  Page page{.commands = {Bitmap(std::make_shared<const GreyBitmap>(b), 16)}};
  const auto r = Render({page}, kRoll80);
  EXPECT_EQ(StreamData(r.parsed.bodies.at(6)), std::string({1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4}));
  // A buffer shorter than it claims reads as zeros instead of past its end.
  b.dots.resize(3);
  // The first page holds its own copy of b, so shortening b changes nothing there; a new bitmap
  // has to be put in. It still claims 2 x 2 dots but has three, and the fourth must read as black.
  page.commands[0].bitmap = std::make_shared<const GreyBitmap>(b);
  EXPECT_EQ(StreamData(Render({page}, kRoll80).parsed.bodies.at(6)),
            std::string({1, 1, 1, 2, 2, 2, 3, 3, 3, 0, 0, 0}));
}

// Streams are compressed piece by piece through one compressor per file; the bytes must be those
// of compressing each stream whole.
std::string WholeFlate(std::string_view data) {
  return "/Length " + std::to_string(ZlibCompress(data).size()) + " >>\nstream\n" +
         ZlibCompress(data) + "\nendstream";
}

TEST(RenderPagesToPDF, StreamsCompressLikeOneWholeDeflate) {
  // A logo of several sample pieces (buffer short by part of a row) and a page whose content
  // runs to several pieces.
  auto logo = std::make_shared<GreyBitmap>(301, 97);
  // Leaves out 500 of 29197 dots: the last row of 301 and 199 dots of the row above. These must
  // come out as zero samples.
  logo->dots.resize(std::size_t{301} * 97 - 500);
  for (std::size_t i = 0; i < logo->dots.size(); ++i)
    logo->dots[i] = static_cast<std::uint8_t>(i * 7 % 251);
  std::string samples;
  for (std::size_t i = 0; i < std::size_t{301} * 97; ++i) {
    samples.append(3, i < logo->dots.size() ? static_cast<char>(logo->dots[i]) : '\0');
  }
  Page page{.commands = {Bitmap(logo, 16)}};
  for (std::int64_t i = 0; i < 3000; ++i)
    page.commands.push_back(Shape(DrawCmdKind::FillRect, i, i, 3, 4));
  // The page is rendered twice so that the second content stream shows whether anything from the
  // earlier streams is left in the compressor.
  const auto r = Render({page, page}, kRoll80);

  EXPECT_TRUE(r.parsed.bodies.at(6).ends_with(WholeFlate(samples)));  // Im1
  for (std::size_t i = 0; i < 2; ++i) {
    const std::string content = r.Content(i);
    EXPECT_GT(content.size(), std::size_t{100000});
    const std::string body = r.PageBody(i);
    const auto number = testing::ParseInt(body.substr(body.find("/Contents ") + 10));
    EXPECT_TRUE(r.parsed.bodies.at(number).ends_with(WholeFlate(content))) << i;
  }
  // Encoding the bitmap on its own must give the same bytes as writing it within a file.
  EXPECT_EQ(EncodePdfImageObject(*logo), r.parsed.bodies.at(6));
}

TEST(RenderPagesToPDF, OraclesAcceptTheFileAndFindItsText) {
  if (!testing::OraclesRunHere()) GTEST_SKIP() << testing::kNoOracles;
  Page page;
  // The string is split after the euro sign because a hex escape takes in all hex digits that
  // follow, and the 5 would become part of it. The parentheses are there because they delimit
  // strings in PDF and need escaping.
  page.commands.push_back(Text(16, 16, 100, 24,
                               "Hello (World) \xE2\x82\xAC"
                               "5 M\xC3\xBCller"));
  DrawCmd mono = Text(16, 60, 100, 24, "COURIER-42");
  mono.font.mono = true;
  page.commands.push_back(mono);
  page.commands.push_back(Line(16, 100, 600, 100, 1));
  const std::string pdf = RenderPagesToPdf({page, page}, kRoll80);
  EXPECT_EQ(testing::QpdfCheck(pdf), "");
  // Half a file has lost its end, where the cross-reference table and trailer are. If qpdf
  // reported nothing here, its empty answers elsewhere would prove nothing.
  EXPECT_NE(testing::QpdfCheck(pdf.substr(0, pdf.size() / 2)), "") << "the oracle can fail";
  const std::string txt = testing::PdfToText(pdf);
  EXPECT_NE(txt.find("Hello (World) \xE2\x82\xAC"
                     "5 M\xC3\xBCller"),
            std::string::npos)
      << txt;
  EXPECT_NE(txt.find("COURIER-42"), std::string::npos) << txt;
}

}  // namespace
}  // namespace tarnwick::pdf
