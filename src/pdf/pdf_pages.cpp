// PDF 1.4, 7.7.3 (page tree), 8.2-8.5 (graphics operators), 9.4 (text objects).
#include "pdf/pdf_pages.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <string_view>
#include <unordered_map>

#include "pdf/pdf_image.h"
#include "pdf/pdf_number.h"
#include "pdf/pdf_text.h"
#include "pdf/pdf_writer.h"

namespace tarnwick::pdf {

using images::GreyBitmap;
using layout::DrawCmd;
using layout::DrawCmdKind;
using layout::kBaselineRatio;
using layout::kUnderlineDrop;
using layout::MmToPx;
using layout::Page;

namespace {

// These numbers hold only while RenderPagesToPdf makes its five AllocObj calls before any other;
// the bodies are set later through these constants.
constexpr std::int64_t kCatalogObj = 1;
constexpr std::int64_t kPagesObj = 2;
constexpr std::int64_t kFontHelvetica = 3;
constexpr std::int64_t kFontHelveticaBold = 4;
constexpr std::int64_t kFontCourier = 5;

constexpr std::int64_t kMinContinuousHeightPx = 320;
constexpr std::int64_t kContinuousStartPx = 60;  // below the top margin, before any content
constexpr std::int64_t kContinuousTailMM = 4;    // beyond the bottom margin

// Content is compressed in pieces of about this size, so a page of millions of rectangles never
// holds its whole uncompressed stream, and the piece being painted stays in the CPU's cache.
constexpr std::size_t kContentFlushBytes = 32 << 10;

// Planner coordinates are small, but a hostile document must not overflow into UB.
std::int64_t AddSat(std::int64_t a, std::int64_t b) {
  // A sum can overflow only when both operands have the same sign, so the sign of `a` alone tells
  // which limit to return.
  std::int64_t r = 0;
  if (__builtin_add_overflow(a, b, &r)) {
    return a > 0 ? std::numeric_limits<std::int64_t>::max()
                 : std::numeric_limits<std::int64_t>::min();
  }
  return r;
}

// What is known of a bitmap already written to the file. The registry is keyed by address, so a
// bitmap shared by several commands or pages is written once, while equal pixels at two addresses
// are written twice.
struct ImageEntry {
  std::int64_t object = 0;
  std::string name;
};

using ImageRegistry = std::unordered_map<const GreyBitmap*, ImageEntry>;

// RegisterImages and PaintCommand both go by this test, so a picture that is painted is also
// listed in its page's resources.
bool Usable(const DrawCmd& cmd) {
  return cmd.kind == DrawCmdKind::Bitmap && cmd.bitmap && cmd.bitmap->width > 0 &&
         cmd.bitmap->height > 0;
}

// Registers the page's new bitmaps (writing their objects) and returns its XObject entries.
std::string RegisterImages(const Page& page, PdfWriter& w, ImageRegistry& images,
                           ZlibStream& packer) {
  // `images` spans the whole file, while `listed` covers this page only: a bitmap written for an
  // earlier page still needs an entry here, but one used twice on this page must not get two.
  std::vector<const GreyBitmap*> listed;
  std::string entries;
  for (const auto& cmd : page.commands) {
    if (!Usable(cmd)) continue;
    const GreyBitmap* bmp = cmd.bitmap.get();
    auto it = images.find(bmp);
    if (it == images.end()) {
      // The name is made before the entry is added, so the first bitmap is Im1. As objects 1 to 5
      // are taken, a first page that starts with a new bitmap gets "/Im1 6 0 R".
      ImageEntry entry{w.AllocObj(), fmt::format("Im{}", images.size() + 1)};
      w.SetRawObj(entry.object, EncodePdfImageObject(*bmp, packer));
      it = images.emplace(bmp, std::move(entry)).first;
    }
    if (std::find(listed.begin(), listed.end(), bmp) != listed.end()) continue;
    listed.push_back(bmp);
    if (!entries.empty()) entries.push_back(' ');
    fmt::format_to(std::back_inserter(entries), "/{} {} 0 R", it->second.name, it->second.object);
  }
  return entries;
}

// Content-stream text appended to a growing buffer: literals and "%.2f" numbers, each number
// followed by one blank.
class Stream {
 public:
  Stream(fmt::memory_buffer& out, Fixed2Writer& numbers) : out_(out), numbers_(numbers) {}
  // The template's words are literals: their copies compile to a few moves, not a call.
  template <std::size_t N>
  Stream& Lit(const char (&s)[N]) {
    // N counts the literal's closing null, which must not reach the stream.
    return Put(s, N - 1);
  }
  Stream& Lit(std::string_view s) { return Put(s.data(), s.size()); }
  Stream& Num(double v) {
    numbers_.Write(out_, v);
    out_.push_back(' ');
    return *this;
  }

 private:
  fmt::memory_buffer& out_;
  Fixed2Writer& numbers_;

  Stream& Put(const char* s, std::size_t n) {
    const std::size_t at = out_.size();
    out_.resize(at + n);  // grows the buffer when needed
    std::memcpy(out_.data() + at, s, n);
    return *this;
  }
};

// Paints one run of text. PDF measures y upwards from the bottom of the page, so the baseline is
// the page height less the top of the line box and the share of the font size above the baseline.
void PaintText(Stream& s, fmt::memory_buffer& out, const DrawCmd& cmd, double hpt) {
  if (cmd.text.empty()) return;
  // These names must match the font resources written by RenderPagesToPdf. Mono is tested first,
  // so bold mono text is set in plain Courier.
  const std::string_view font = cmd.font.mono ? "/F3 " : cmd.font.bold ? "/F2 " : "/F1 ";
  const double size = std::max(PxToPt(cmd.font.height_px), kMinFontPt);
  const double x = PxToPt(cmd.x);
  const double base = hpt - PxToPt(cmd.y) - kBaselineRatio * size;
  const std::string_view colour = cmd.invert ? "1 1 1 " : "0 0 0 ";
  s.Lit(colour).Lit("rg BT ").Lit(font).Num(size).Lit("Tf ").Num(x).Num(base).Lit("Td (");
  // This writes to the same buffer as `s`, which holds no text of its own, so the string lands
  // between the parentheses.
  AppendPdfWinAnsi(out, cmd.text);
  s.Lit(") Tj ET\n");
  if (!cmd.font.underline) return;
  const double u = base - kUnderlineDrop * size;
  // q and Q keep the stroke colour and the line width from reaching later commands.
  s.Lit("q ").Lit(colour).Lit("RG 0.6 w ").Num(x).Num(u).Lit("m ");
  s.Num(x + PxToPt(std::max<std::int64_t>(cmd.w, 1))).Num(u).Lit("l S Q\n");
}

void PaintCommand(fmt::memory_buffer& out, Fixed2Writer& numbers, const DrawCmd& cmd, double hpt,
                  const ImageRegistry& images) {
  Stream s(out, numbers);
  // Filled boxes, outlines and text leave their colours set, so each case sets the ones it uses.
  // Dashes and transforms would also carry over and are kept between q and Q.
  switch (cmd.kind) {
    case DrawCmdKind::FillRect:
      // `re` takes the lower left corner, so the bottom edge y + h is what gets flipped. On a page
      // 288 pt high, a box at y 203 with h 203 (72 pt each) starts at 288 - 144 = 144.
      s.Lit("0 0 0 rg ").Num(PxToPt(cmd.x)).Num(hpt - PxToPt(AddSat(cmd.y, cmd.h)));
      s.Num(PxToPt(cmd.w)).Num(PxToPt(cmd.h)).Lit("re f\n");
      return;
    case DrawCmdKind::StrokeRect:
      s.Lit("0 0 0 RG ").Num(PxToPt(std::max<std::int64_t>(cmd.thickness, 1))).Lit("w ");
      s.Num(PxToPt(cmd.x)).Num(hpt - PxToPt(AddSat(cmd.y, cmd.h)));
      s.Num(PxToPt(cmd.w)).Num(PxToPt(cmd.h)).Lit("re S\n");
      return;
    case DrawCmdKind::Line: {
      const double w = PxToPt(std::max<std::int64_t>(cmd.thickness, 1));
      // PDF centres a stroke on its path, hence the shift down by half the width. Both ends use
      // this y, so the line is horizontal.
      const double y = hpt - PxToPt(cmd.y) - w / 2;  // the stroke's top edge lies on Y
      s.Lit("q 0 0 0 RG ").Num(w).Lit(cmd.dashed ? "w [3 2] 0 d " : "w ");
      s.Num(PxToPt(cmd.x)).Num(y).Lit("m ").Num(PxToPt(cmd.x2)).Num(y).Lit("l S Q\n");
      return;
    }
    case DrawCmdKind::Text:
      PaintText(s, out, cmd, hpt);
      return;
    case DrawCmdKind::Bitmap: {
      if (!Usable(cmd)) return;
      auto found = images.find(cmd.bitmap.get());
      if (found == images.end()) return;
      // An image fills the unit square; this matrix stretches it to w by h and moves its lower
      // left corner into place.
      s.Lit("q ").Num(PxToPt(cmd.w)).Lit("0 0 ").Num(PxToPt(cmd.h));
      s.Num(PxToPt(cmd.x)).Num(hpt - PxToPt(AddSat(cmd.y, cmd.h)));
      s.Lit("cm /").Lit(found->second.name).Lit(" Do Q\n");
      return;
    }
  }
}

}  // namespace

// Finds the height of a roll page from its lowest command, then adds the bottom margin and the
// tail. With margin 0 and no commands, 60 plus about 32 dots for 4 mm gives 92, so the minimum of
// 320 applies.
std::int64_t ContinuousPageHeightPx(const Page& page, std::int64_t margin_mm) {
  std::int64_t bottom = AddSat(MmToPx(margin_mm, kPdfDPI), kContinuousStartPx);
  for (const auto& cmd : page.commands) {
    bottom = std::max({bottom, AddSat(cmd.y, cmd.h), AddSat(cmd.y2, cmd.thickness)});
  }
  const std::int64_t height = AddSat(bottom, MmToPx(AddSat(margin_mm, kContinuousTailMM), kPdfDPI));
  return std::max(height, kMinContinuousHeightPx);
}

std::string RenderPagesToPdf(const std::vector<Page>& pages, const PDFPageGeometry& geometry) {
  PdfWriter w;
  for (int i = 0; i < 5; ++i) w.AllocObj();  // Catalog, Pages, F1, F2, F3
  w.SetObj(kFontHelvetica,
           "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  w.SetObj(kFontHelveticaBold,
           "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding "
           "/WinAnsiEncoding >>");
  w.SetObj(kFontCourier,
           "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>");

  static const Page kBlank;
  std::vector<const Page*> order;
  order.reserve(pages.size());
  for (const auto& p : pages) order.push_back(&p);
  // A PDF for no pages still gets one blank page.
  if (order.empty()) order.push_back(&kBlank);

  const double wpt = PxToPt(geometry.width_px);
  ImageRegistry images;
  std::string kids;
  fmt::memory_buffer content;
  // The size is checked only after a whole command is painted, so the buffer can pass the flush
  // size; the extra quarter leaves room for that.
  content.reserve(kContentFlushBytes + kContentFlushBytes / 4);
  ZlibStream packer;  // one compressor for every stream of the file
  Fixed2Writer numbers;
  for (const Page* page : order) {
    const std::int64_t hpx = geometry.continuous ? ContinuousPageHeightPx(*page, geometry.margin_mm)
                                                 : geometry.height_px;
    const double hpt = PxToPt(hpx);
    // This must come before the page's first packer.Write: each new image is compressed with the
    // same packer and finished there, which would otherwise cut into the page's content stream.
    const std::string xobjects = RegisterImages(*page, w, images, packer);

    content.clear();
    Stream(content, numbers).Lit("1 1 1 rg 0 0 ").Num(wpt).Num(hpt).Lit("re f\n");
    for (const auto& cmd : page->commands) {
      PaintCommand(content, numbers, cmd, hpt, images);
      // Flushing only hands over a piece; the page stays one stream until Finish.
      if (content.size() >= kContentFlushBytes) {
        packer.Write({content.data(), content.size()});
        content.clear();
      }
    }
    packer.Write({content.data(), content.size()});
    const std::int64_t contents = w.AllocObj();
    w.SetCompressedStreamObj(contents, packer.Finish());

    const std::int64_t page_obj = w.AllocObj();
    const std::string image_part = xobjects.empty() ? "" : " /XObject << " + xobjects + " >>";
    w.SetObj(page_obj, fmt::format("<< /Type /Page /Parent {} 0 R /MediaBox [0 0 {:.2f} {:.2f}] "
                                   "/Resources << /Font << /F1 {} 0 R /F2 {} 0 R /F3 {} 0 R >>{} "
                                   ">> /Contents {} 0 R >>",
                                   kPagesObj, wpt, hpt, kFontHelvetica, kFontHelveticaBold,
                                   kFontCourier, image_part, contents));
    if (!kids.empty()) kids.push_back(' ');
    fmt::format_to(std::back_inserter(kids), "{} 0 R", page_obj);
  }
  // The page tree and catalog come last because the kids are known only now. Two pages without
  // pictures give "7 0 R 9 0 R", as each page's content takes the number before it.
  w.SetObj(kPagesObj, fmt::format("<< /Type /Pages /Kids [ {} ] /Count {} >>", kids, order.size()));
  w.SetObj(kCatalogObj, fmt::format("<< /Type /Catalog /Pages {} 0 R >>", kPagesObj));
  return w.Finalize(kCatalogObj);
}

}  // namespace tarnwick::pdf
