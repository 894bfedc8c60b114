// PDF 1.4, 7.7.3 (page tree), 8.2-8.5 (graphics operators), 9.4 (text objects).
#include "gdi/pdf_pages.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <string_view>
#include <unordered_map>

#include "gdi/pdf_image.h"
#include "gdi/pdf_number.h"
#include "gdi/pdf_text.h"
#include "gdi/pdf_writer.h"

namespace tarnwick::gdi {
namespace {

// These numbers hold only because renderPagesToPDF allocates five objects before any other; a new
// fixed object needs a matching allocation there.
constexpr std::int64_t kCatalogObj = 1;
constexpr std::int64_t kPagesObj = 2;
constexpr std::int64_t kFontHelvetica = 3;
constexpr std::int64_t kFontHelveticaBold = 4;
constexpr std::int64_t kFontCourier = 5;

// At 203 dpi, 320 dots are about 40 mm.
constexpr std::int64_t kMinContinuousHeightPx = 320;
constexpr std::int64_t kContinuousStartPx = 60;  // below the top margin, before any content
constexpr std::int64_t kContinuousTailMM = 4;    // beyond the bottom margin
constexpr std::int64_t kDPI = 203;

// Content is compressed in pieces of about this size, so a page of millions of rectangles never
// holds its whole uncompressed stream, and the piece being painted stays in the CPU's cache.
constexpr std::size_t kContentFlushBytes = 32 << 10;

constexpr double kMinFontPt = 5.0;
constexpr double kBaselineRatio = 0.82;  // baseline below the top of the line box, in font sizes
constexpr double kUnderlineDrop = 0.14;  // underline below the baseline, in font sizes

// Planner coordinates are small, but a hostile document must not overflow into UB.
std::int64_t addSat(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  // A sum can overflow only when both operands have the same sign, so the sign of `a` alone tells
  // which limit to return.
  if (__builtin_add_overflow(a, b, &r)) {
    return a > 0 ? std::numeric_limits<std::int64_t>::max()
                 : std::numeric_limits<std::int64_t>::min();
  }
  return r;
}

// One bitmap's object number and resource name. The registry is keyed by address, so a picture
// shared by several commands or pages is written once; the pages' shared pointers keep those
// addresses valid during rendering.
struct ImageEntry {
  std::int64_t object = 0;
  std::string name;
};

using ImageRegistry = std::unordered_map<const BGRBitmap*, ImageEntry>;

// Registration and painting both use this test, so a bitmap that gets painted also has a
// registered name.
bool usable(const DrawCmd& cmd) {
  return cmd.Kind == DrawCmdKind::Bitmap && cmd.Bitmap && cmd.Bitmap->Width > 0 &&
         cmd.Bitmap->Height > 0;
}

// Registers the page's new bitmaps (writing their objects) and returns its XObject entries.
std::string registerImages(const Page& page, pdfWriter& w, ImageRegistry& images,
                           ZlibStream& packer) {
  // Bitmaps already named for this page, kept apart from the file-wide registry: one first seen on
  // an earlier page needs no new object but must still be listed here.
  std::vector<const BGRBitmap*> listed;
  std::string entries;
  for (const auto& cmd : page.Commands) {
    if (!usable(cmd)) continue;
    const BGRBitmap* bmp = cmd.Bitmap.get();
    auto it = images.find(bmp);
    if (it == images.end()) {
      // The name comes from the registry size before insertion, giving Im1, then Im2, with no
      // repeats across the file.
      ImageEntry entry{w.allocObj(), fmt::format("Im{}", images.size() + 1)};
      w.setRawObj(entry.object, encodePDFImageObject(*bmp, packer));
      it = images.emplace(bmp, std::move(entry)).first;
    }
    // A dictionary must not repeat a key, so a bitmap drawn twice on the page is listed once.
    if (std::find(listed.begin(), listed.end(), bmp) != listed.end()) continue;
    listed.push_back(bmp);
    if (!entries.empty()) entries.push_back(' ');
    fmt::format_to(std::back_inserter(entries), "/{} {} 0 R", it->second.name, it->second.object);
  }
  return entries;
}

// Content-stream text written in place: literals and "%.2f" numbers, each number followed by one
// blank.
class Stream {
 public:
  // Stream does not check for room; paint must have reserved enough before handing it out.
  explicit Stream(char* at) : at_(at) {}
  Stream& lit(std::string_view s) {
    std::memcpy(at_, s.data(), s.size());
    at_ += s.size();
    return *this;
  }
  Stream& num(double v) {
    at_ = writeFixed2(at_, v);
    *at_++ = ' ';
    return *this;
  }
  char* end() const { return at_; }

 private:
  char* at_;
};

// Room for the fixed words of one command's template (the longest holds 31 bytes).
constexpr std::size_t kMaxLiteralBytes = 128;

// Appends what `draw` writes through a Stream: at most kMaxLiteralBytes + `extra` bytes of
// literals and `numbers` numbers. Writing in place spares a capacity check per word.
template <class Paint>
void paint(std::string& out, std::size_t numbers, std::size_t extra, Paint&& draw) {
  const std::size_t used = out.size();
  const std::size_t room = kMaxLiteralBytes + extra + numbers * (kMaxFixed2Chars + 1);
  // The string grows to the worst case, `draw` writes after the existing bytes, and the returned
  // length, which includes those bytes, trims the unused rest.
  out.resize_and_overwrite(used + room, [&](char* data, std::size_t) {
    Stream s(data + used);
    draw(s);
    return static_cast<std::size_t>(s.end() - data);
  });
}

void paintText(std::string& out, const DrawCmd& cmd, double hpt) {
  if (cmd.Text.empty()) return;
  // Mono wins over bold, so bold monospaced text prints in regular Courier.
  const std::string_view font = cmd.Font.Mono ? "/F3 " : cmd.Font.Bold ? "/F2 " : "/F1 ";
  const double size = std::max(pxToPt(cmd.Font.HeightPx), kMinFontPt);
  const double x = pxToPt(cmd.X);
  // PDF measures upwards from the page bottom, hence the subtraction from the page height. On a
  // 200 pt page, text of size 10 at Y 0 gets its baseline at 200 - 8.2 = 191.8.
  const double base = hpt - pxToPt(cmd.Y) - kBaselineRatio * size;
  const std::string_view colour = cmd.Invert ? "1 1 1 " : "0 0 0 ";
  // The first argument after `out` must cover the num calls inside: here size, x and base.
  paint(out, 3, 0, [&](Stream& s) {
    s.lit(colour).lit("rg BT ").lit(font).num(size).lit("Tf ").num(x).num(base).lit("Td (");
  });
  // Appended outside paint because the text's length has no fixed bound that paint could reserve
  // for.
  appendPDFWinAnsi(out, cmd.Text);
  paint(out, 4, 0, [&](Stream& s) {
    s.lit(") Tj ET\n");
    if (!cmd.Font.Underline) return;
    const double u = base - kUnderlineDrop * size;
    s.lit("q ").lit(colour).lit("RG 0.6 w ").num(x).num(u).lit("m ");
    // The underline spans the command's W, at least one dot, so a zero width still leaves a mark.
    s.num(x + pxToPt(std::max<std::int64_t>(cmd.W, 1))).num(u).lit("l S Q\n");
  });
}

void paintCommand(std::string& out, const DrawCmd& cmd, double hpt, const ImageRegistry& images) {
  switch (cmd.Kind) {
    case DrawCmdKind::FillRect:
      // A PDF rectangle starts at its lower-left corner, so the origin is the flipped Y + H, not
      // Y.
      paint(out, 4, 0, [&](Stream& s) {
        s.lit("0 0 0 rg ").num(pxToPt(cmd.X)).num(hpt - pxToPt(addSat(cmd.Y, cmd.H)));
        s.num(pxToPt(cmd.W)).num(pxToPt(cmd.H)).lit("re f\n");
      });
      return;
    case DrawCmdKind::StrokeRect:
      // Thickness is at least one dot, since PDF takes width 0 as the thinnest line the device can
      // draw. The stroke is centred on the rectangle's edge, half of it outside.
      paint(out, 5, 0, [&](Stream& s) {
        s.lit("0 0 0 RG ").num(pxToPt(std::max<std::int64_t>(cmd.Thickness, 1))).lit("w ");
        s.num(pxToPt(cmd.X)).num(hpt - pxToPt(addSat(cmd.Y, cmd.H)));
        s.num(pxToPt(cmd.W)).num(pxToPt(cmd.H)).lit("re S\n");
      });
      return;
    case DrawCmdKind::Line: {
      const double w = pxToPt(std::max<std::int64_t>(cmd.Thickness, 1));
      const double y = hpt - pxToPt(cmd.Y) - w / 2;  // the stroke's top edge lies on Y
      // The q and Q pair restores the graphics state, so the dash pattern does not carry over to
      // later strokes.
      paint(out, 5, 0, [&](Stream& s) {
        s.lit("q 0 0 0 RG ").num(w).lit(cmd.Dashed ? "w [3 2] 0 d " : "w ");
        s.num(pxToPt(cmd.X)).num(y).lit("m ").num(pxToPt(cmd.X2)).num(y).lit("l S Q\n");
      });
      return;
    }
    case DrawCmdKind::Text:
      paintText(out, cmd, hpt);
      return;
    case DrawCmdKind::Bitmap: {
      if (!usable(cmd)) return;
      auto found = images.find(cmd.Bitmap.get());
      if (found == images.end()) return;
      const std::string& name = found->second.name;
      // PDF draws an image in a unit square; the matrix scales it to W by H and moves its
      // lower-left corner into place. The name's length goes in as `extra` because it is not a
      // fixed literal.
      paint(out, 4, name.size(), [&](Stream& s) {
        s.lit("q ").num(pxToPt(cmd.W)).lit("0 0 ").num(pxToPt(cmd.H));
        s.num(pxToPt(cmd.X)).num(hpt - pxToPt(addSat(cmd.Y, cmd.H)));
        s.lit("cm /").lit(name).lit(" Do Q\n");
      });
      return;
    }
  }
}

}  // namespace

// The lowest edge of the content plus the bottom margin and tail, with a minimum. With margin 0
// and no commands, 60 + 32 = 92 dots is raised to 320; content ending at 500 gives 532.
std::int64_t continuousPageHeightPx(const Page& page, std::int64_t margin_mm) {
  std::int64_t bottom = addSat(mmToPx(margin_mm, kDPI), kContinuousStartPx);
  for (const auto& cmd : page.Commands) {
    // Y + H covers boxes, text and pictures; Y2 + Thickness covers lines.
    bottom = std::max({bottom, addSat(cmd.Y, cmd.H), addSat(cmd.Y2, cmd.Thickness)});
  }
  const std::int64_t height = addSat(bottom, mmToPx(addSat(margin_mm, kContinuousTailMM), kDPI));
  return std::max(height, kMinContinuousHeightPx);
}

// Writes the fonts first, then for each page its new images, its content stream and its page
// object, and last the page tree and catalog that tie them together.
std::string renderPagesToPDF(const std::vector<Page>& pages, const PDFPageGeometry& geometry) {
  pdfWriter w;
  for (int i = 0; i < 5; ++i) w.allocObj();  // Catalog, Pages, F1, F2, F3
  w.setObj(kFontHelvetica,
           "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  w.setObj(kFontHelveticaBold,
           "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding "
           "/WinAnsiEncoding >>");
  w.setObj(kFontCourier,
           "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>");

  // An empty page list still produces one blank page; it is static because `order` holds pointers.
  static const Page kBlank;
  std::vector<const Page*> order;
  for (const auto& p : pages) order.push_back(&p);
  if (order.empty()) order.push_back(&kBlank);

  const double wpt = pxToPt(geometry.WidthPx);
  ImageRegistry images;
  std::string kids;
  std::string content;
  // The extra quarter leaves room for the command that takes a piece past the flush size.
  content.reserve(kContentFlushBytes + kContentFlushBytes / 4);
  ZlibStream packer;  // one compressor for every stream of the file
  for (const Page* page : order) {
    const std::int64_t hpx =
        geometry.Continuous ? continuousPageHeightPx(*page, geometry.MarginMM) : geometry.HeightPx;
    const double hpt = pxToPt(hpx);
    // Must come before this page's content reaches `packer`: images go through the same
    // compressor, which can hold only one unfinished stream.
    const std::string xobjects = registerImages(*page, w, images, packer);

    content.clear();
    // The white background is painted first, so it lies under the page's commands.
    paint(content, 2, 0,
          [&](Stream& s) { s.lit("1 1 1 rg 0 0 ").num(wpt).num(hpt).lit("re f\n"); });
    for (const auto& cmd : page->Commands) {
      paintCommand(content, cmd, hpt, images);
      if (content.size() >= kContentFlushBytes) {
        packer.Write(content);
        content.clear();
      }
    }
    // Writes what remains after the last flush; Finish then ends this stream, leaving the
    // compressor ready for the next page's images.
    packer.Write(content);
    const std::int64_t contents = w.allocObj();
    w.setCompressedStreamObj(contents, packer.Finish());

    const std::int64_t page_obj = w.allocObj();
    const std::string image_part = xobjects.empty() ? "" : " /XObject << " + xobjects + " >>";
    w.setObj(page_obj, fmt::format("<< /Type /Page /Parent {} 0 R /MediaBox [0 0 {:.2f} {:.2f}] "
                                   "/Resources << /Font << /F1 {} 0 R /F2 {} 0 R /F3 {} 0 R >>{} "
                                   ">> /Contents {} 0 R >>",
                                   kPagesObj, wpt, hpt, kFontHelvetica, kFontHelveticaBold,
                                   kFontCourier, image_part, contents));
    if (!kids.empty()) kids.push_back(' ');
    fmt::format_to(std::back_inserter(kids), "{} 0 R", page_obj);
  }
  // Written last because the page list is complete only now; the number was reserved up front, so
  // the pages could already name it as their parent.
  w.setObj(kPagesObj, fmt::format("<< /Type /Pages /Kids [ {} ] /Count {} >>", kids, order.size()));
  w.setObj(kCatalogObj, fmt::format("<< /Type /Catalog /Pages {} 0 R >>", kPagesObj));
  return w.finalize(kCatalogObj);
}

}  // namespace tarnwick::gdi
