// RenderPDF against libharu and cairo's PDF surface painting the same planned commands, and zlib
// alone compressing the same streams (the floor for time and size). The "bytes" counter is the
// size of the produced file. The worst documents are worst_document_bench's. After the table, a
// PASS/FAIL line checks the guard on the test document: RenderPDF at most 1.5x the zlib floor's
// time and faster than libharu and cairo (each row's fastest repetition, so run with
// --benchmark_repetitions=5 on a loaded machine).
#include <benchmark/benchmark.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <hpdf.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "document/document.h"
#include "layout/measure.h"
#include "layout/planner.h"
#include "pdf/pdf.h"
#include "pdf/pdf_pages.h"
#include "pdf/pdf_text.h"
#include "pdf/pdf_writer.h"

namespace tarnwick::pdf {

using document::BuildLocalTestDocument;
using document::Document;
using document::IRCopy;
using document::IROp;
using document::Normalize;
using document::NormalizedDocument;
using document::PaperSettings;
using images::GreyBitmap;
using layout::DefaultMeasurer;
using layout::DrawCmd;
using layout::DrawCmdKind;
using layout::MmToPx;
using layout::Page;
using layout::PaperFeed;
using layout::PictureSource;
using layout::PlanDocument;

namespace {

IROp TextOp(std::string text) {
  IROp op;
  op.op = "text";
  op.text = std::move(text);
  return op;
}

// An 80 mm receipt: a logo, 40 item lines, rules, totals, a barcode and a QR code.
NormalizedDocument Receipt40() {
  Document d;
  d.paper_size = "80mm";
  d.paper_width_mm = 80;
  d.margin_mm = 2;
  d.font_size_px = 12;
  IRCopy copy{.copy_index = 1, .ops = {}};
  IROp logo;
  logo.op = "image";
  // Nothing is fetched from this address: Pictures() ignores its argument and returns the built-in
  // logo.
  logo.url = "https://shop.test/logo.png";
  copy.ops.push_back(logo);
  IROp title = TextOp("THE GRIND COFFEE CO.");
  title.align = "center";
  title.scale = "2x2";
  copy.ops.push_back(title);
  for (int i = 1; i <= 40; ++i) {
    IROp line;
    line.op = "columns";
    line.left = std::to_string(i % 3 + 1) + "x Artisan Coffee Beans No. " + std::to_string(i);
    line.right = "EUR " + std::to_string(4 + i % 7) + "." + std::to_string(10 + i);
    copy.ops.push_back(line);
  }
  IROp rule;
  rule.op = "divider";
  rule.pattern = "dashed";
  copy.ops.push_back(rule);
  IROp total;
  total.op = "columns";
  total.left = "TOTAL";
  total.right = "EUR 312.40";
  total.bold = true;
  total.invert = true;
  copy.ops.push_back(total);
  IROp barcode;
  barcode.op = "barcode";
  barcode.value = "TK-1024";
  barcode.caption = "ORDER #TK-1024";
  copy.ops.push_back(barcode);
  IROp qr;
  qr.op = "qr";
  qr.value = "https://shop.test/orders/1024";
  copy.ops.push_back(qr);
  d.copies.push_back(std::move(copy));
  return Normalize(d);
}

// A typical receipt logo: white paper with a dark wordmark-like block pattern and a grey band.
std::shared_ptr<const GreyBitmap> LogoBitmap() {
  auto b = std::make_shared<GreyBitmap>(240, 96);
  for (int y = 0; y < 96; ++y) {
    for (int x = 0; x < 240; ++x) {
      std::uint8_t v = 255;
      // The bounds and the even-column test leave eight black blocks, each 12 px wide and 40 px
      // tall, the first at x = 24 and the last at x = 192.
      if (y >= 20 && y < 60 && (x / 12) % 2 == 0 && x >= 24 && x < 216) v = 0;
      // The band runs from 64 at the left edge to 64 + 119 = 183 at the right, so the sum fits in
      // a byte.
      if (y >= 70 && y < 76) v = static_cast<std::uint8_t>(64 + x / 2);
      b->Row(y)[x] = v;
    }
  }
  return b;
}

// The logo is built once and the same pointer is handed out on every call. The peers' image caches
// compare bitmap addresses, so a shared logo is stored once per file. The lambda needs no capture
// because the logo is static.
PictureSource Pictures() {
  static const auto logo = LogoBitmap();
  return [](std::string_view) -> Result<std::shared_ptr<const GreyBitmap>> { return logo; };
}

// One document in the forms the rows need: BmRenderPdf starts from doc, while the other renderers
// and the zlib floor start from pages and geo.
struct Planned {
  NormalizedDocument doc;
  std::vector<Page> pages;
  PDFPageGeometry geo;
};

// Plans at 203 dots per inch, the resolution the peers also assume when they turn page heights
// into points. A paper height of zero or less means a continuous roll, which is planned with a
// height of 900 mm; PageHeightPx later gives each such page its own height.
Planned Plan(NormalizedDocument doc) {
  Planned p{.doc = std::move(doc), .pages = {}, .geo = {}};
  // This refers into p.doc, so it has to be taken after the document has moved into p.
  const PaperSettings& paper = p.doc.Paper();
  p.geo.width_px = MmToPx(paper.paper_width_mm, 203);
  p.geo.continuous = paper.paper_height_mm <= 0;
  p.geo.height_px = MmToPx(p.geo.continuous ? 900 : paper.paper_height_mm, 203);
  p.geo.margin_mm = paper.margin_mm;
  p.pages = PlanDocument(203, 203, p.geo.width_px, p.geo.height_px,
                         p.geo.continuous ? PaperFeed::Continuous : PaperFeed::Pages,
                         DefaultMeasurer(), Pictures(), p.doc)
                .value();
  return p;
}

// The plan is made on the first call and kept. The benchmarks call this before their timed loop,
// so planning is not in their times and every row on this document paints the same pages.
const Planned& TestDoc() {
  static const Planned p = Plan(BuildLocalTestDocument("Office Printer", "agent-42"));
  return p;
}
const Planned& Receipt() {
  static const Planned p = Plan(Receipt40());
  return p;
}

// Both peers take their page height from here, so their pages match each other. The result is in
// pixels; the callers multiply by 72/203 to get points.
double PageHeightPx(const Planned& p, const Page& page) {
  return static_cast<double>(p.geo.continuous ? ContinuousPageHeightPx(page, p.geo.margin_mm)
                                              : p.geo.height_px);
}

// WinAnsi bytes for the peers, from our escaped form (\ooo, \(, \), \\).
std::string WinAnsiBytes(std::string_view text) {
  // The escaped form is decoded instead of encoding the text a second way, so libharu is given the
  // same characters that our own encoder chose.
  const std::string esc = EncodePdfWinAnsi(text);
  std::string out;
  for (std::size_t i = 0; i < esc.size(); ++i) {
    if (esc[i] != '\\') {
      out.push_back(esc[i]);
    } else if (i + 1 < esc.size() && esc[i + 1] >= '0' && esc[i + 1] <= '7') {
      out.push_back(
          static_cast<char>((esc[i + 1] - '0') * 64 + (esc[i + 2] - '0') * 8 + (esc[i + 3] - '0')));
      // This stops on the last digit; the loop's own increment then moves past it.
      i += 3;
    } else {
      // An escaped parenthesis or backslash: the leading backslash is dropped and the character
      // after it is kept.
      out.push_back(esc[++i]);
    }
  }
  return out;
}

// A long-running agent's allocator has adapted to transient blocks of a few hundred KiB (glibc
// raises its mmap and trim thresholds once a large mapped block is freed). Doing that once here
// gives every row the same allocator state; otherwise the first rows pay page faults for memory
// that later rows reuse, and the table depends on the order of its rows.
const bool kAllocatorAdapted = [] {
  // The 4 MiB block lies far above glibc's initial mmap threshold, so it is mapped on its own. It
  // is freed when the lambda returns, and that is what raises the thresholds. As a namespace-level
  // initialiser this runs before main.
  auto block = std::make_unique<char[]>(std::size_t{4} << 20);
  // Keeps the compiler from removing an allocation whose contents nobody reads.
  benchmark::DoNotOptimize(block.get());
  return true;
}();

// Minor page faults of the process so far. Reported per iteration: memory that the allocator
// hands back to the system between iterations and takes again costs a fault per page touched.
long MinorFaults() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_minflt;
}

// The caller must read the starting count right before its timed loop, or the faults of its set-up
// are counted too. kAvgIterations divides the difference by the number of iterations.
void CountFaults(benchmark::State& state, long before) {
  state.counters["faults"] = benchmark::Counter(static_cast<double>(MinorFaults() - before),
                                                benchmark::Counter::kAvgIterations);
}

// --- ours ------------------------------------------------------------------------------------

void BmRenderPdf(benchmark::State& state, const Planned& (*input)()) {
  // The timed call gets the normalized document and the picture source, not the pages already
  // planned. The peers start from those pages, so this row carries work that theirs leave out.
  const Planned& p = input();
  std::size_t size = 0;
  const long faults = MinorFaults();
  for (auto _ : state) {
    auto pdf = RenderPDF(p.doc, Pictures());
    size = pdf->size();
    benchmark::DoNotOptimize(pdf);
  }
  CountFaults(state, faults);
  state.counters["bytes"] = static_cast<double>(size);
}

// Starts from the planned pages and geometry, as the peers do, which makes this the like-for-like
// row beside BmLibharu and BmCairo.
void BmPagesToPdf(benchmark::State& state, const Planned& (*input)()) {
  const Planned& p = input();
  std::size_t size = 0;
  const long faults = MinorFaults();
  for (auto _ : state) {
    auto pdf = RenderPagesToPdf(p.pages, p.geo);
    size = pdf.size();
    benchmark::DoNotOptimize(pdf);
  }
  CountFaults(state, faults);
  state.counters["bytes"] = static_cast<double>(size);
}

// --- zlib floor: compressing exactly the streams our file carries -----------------------------

std::vector<std::string> RawStreams(const Planned& p) {
  // Recovers the uncompressed streams by scanning our own finished file, so the floor compresses
  // the very bytes that RenderPagesToPdf compressed.
  std::vector<std::string> out;
  const std::string pdf = RenderPagesToPdf(p.pages, p.geo);
  for (std::size_t at = pdf.find("stream\n"); at != std::string::npos;
       at = pdf.find("stream\n", at + 1)) {
    // The search text also occurs inside "endstream", which closes a stream and has no data after
    // it.
    if (at >= 3 && pdf.compare(at - 3, 3, "end") == 0) continue;
    // The length stands in the dictionary before the stream, so the search runs backwards from it.
    // The 8 skips "/Length " itself, and stoul stops at the first character after the digits.
    const std::size_t len_at = pdf.rfind("/Length ", at) + 8;
    const auto len = std::stoul(pdf.substr(len_at));
    // The buffer must hold the inflated data, whose size the file does not tell: 64 MiB is the
    // room for one stream. raw_len goes in as that capacity and comes back as the real size, to
    // which the string is then cut.
    std::string raw(64 << 20, '\0');
    uLongf raw_len = raw.size();
    uncompress(reinterpret_cast<Bytef*>(raw.data()), &raw_len,
               reinterpret_cast<const Bytef*>(pdf.data() + at + 7), len);
    raw.resize(raw_len);
    out.push_back(std::move(raw));
  }
  return out;
}

void BmZlibFloor(benchmark::State& state, const Planned& (*input)()) {
  // Extraction and inflation happen here, ahead of the loop, so only the compression is timed.
  const auto streams = RawStreams(input());
  std::size_t size = 0;
  const long faults = MinorFaults();
  for (auto _ : state) {
    // Reset in each iteration, so the counter reports the compressed streams of one document and
    // not a running total. It leaves out the rest of the PDF structure.
    size = 0;
    for (const auto& s : streams) size += ZlibCompress(s).size();
  }
  CountFaults(state, faults);
  state.counters["bytes"] = static_cast<double>(size);
}

// --- libharu ---------------------------------------------------------------------------------

void HaruError(HPDF_STATUS, HPDF_STATUS, void*) {}

// PDF measures y upwards from the bottom of the page, while the draw commands measure it downwards
// from the top, so each shape is flipped by its lower edge. On a page 720 pt high, a box 72 pt
// from the top and 72 pt tall starts at 720 - 144 = 576.
std::string HaruRender(const Planned& p) {
  HPDF_Doc pdf = HPDF_New(HaruError, nullptr);
  HPDF_SetCompressionMode(pdf, HPDF_COMP_ALL);
  // The order regular, bold, mono is what the index f relies on when text is drawn.
  HPDF_Font fonts[3] = {HPDF_GetFont(pdf, "Helvetica", "WinAnsiEncoding"),
                        HPDF_GetFont(pdf, "Helvetica-Bold", "WinAnsiEncoding"),
                        HPDF_GetFont(pdf, "Courier", "WinAnsiEncoding")};
  // Remembers which bitmaps are already in this document, keyed by address. That holds because p
  // keeps the pages, and with them the bitmaps, alive for the whole render.
  std::vector<std::pair<const GreyBitmap*, HPDF_Image>> images;
  const auto k = [](std::int64_t px) { return static_cast<HPDF_REAL>(PxToPt(px)); };
  for (const Page& page : p.pages) {
    HPDF_Page pg = HPDF_AddPage(pdf);
    const auto hpt = static_cast<HPDF_REAL>(PageHeightPx(p, page) * 72.0 / 203.0);
    HPDF_Page_SetWidth(pg, k(p.geo.width_px));
    HPDF_Page_SetHeight(pg, hpt);
    HPDF_Page_SetRGBFill(pg, 1, 1, 1);
    HPDF_Page_Rectangle(pg, 0, 0, k(p.geo.width_px), hpt);
    HPDF_Page_Fill(pg);
    for (const DrawCmd& c : page.commands) {
      switch (c.kind) {
        case DrawCmdKind::FillRect:
          HPDF_Page_SetRGBFill(pg, 0, 0, 0);
          HPDF_Page_Rectangle(pg, k(c.x), hpt - k(c.y + c.h), k(c.w), k(c.h));
          HPDF_Page_Fill(pg);
          break;
        case DrawCmdKind::StrokeRect:
          HPDF_Page_SetRGBStroke(pg, 0, 0, 0);
          // A width of zero means the thinnest line the device can draw in PDF, so the thickness
          // is raised to at least one pixel.
          HPDF_Page_SetLineWidth(pg, k(std::max<std::int64_t>(c.thickness, 1)));
          HPDF_Page_Rectangle(pg, k(c.x), hpt - k(c.y + c.h), k(c.w), k(c.h));
          HPDF_Page_Stroke(pg);
          break;
        case DrawCmdKind::Line: {
          const HPDF_REAL w = k(std::max<std::int64_t>(c.thickness, 1));
          // c.y is the top edge of the line, but a stroke is centred on its path, so the path runs
          // half a width lower. With hpt 720, k(c.y) 100 and w 2 it runs at 619 and covers 618 to
          // 620.
          const HPDF_REAL y = hpt - k(c.y) - w / 2;
          // The save and restore confine the dash pattern to this line. StrokeRect sets its own
          // colour and width but no dash, so a leftover pattern would break up its border.
          HPDF_Page_GSave(pg);
          HPDF_Page_SetRGBStroke(pg, 0, 0, 0);
          HPDF_Page_SetLineWidth(pg, w);
          if (c.dashed) {
            const HPDF_UINT16 dash[] = {3, 2};
            HPDF_Page_SetDash(pg, dash, 2, 0);
          }
          HPDF_Page_MoveTo(pg, k(c.x), y);
          HPDF_Page_LineTo(pg, k(c.x2), y);
          HPDF_Page_Stroke(pg);
          HPDF_Page_GRestore(pg);
          break;
        }
        case DrawCmdKind::Text: {
          if (c.text.empty()) break;
          const HPDF_REAL s = std::max<HPDF_REAL>(k(c.font.height_px), 5);
          // Mono is tested first, so bold mono text is set in the plain Courier of this table.
          const int f = c.font.mono ? 2 : c.font.bold ? 1 : 0;
          c.invert ? HPDF_Page_SetRGBFill(pg, 1, 1, 1) : HPDF_Page_SetRGBFill(pg, 0, 0, 0);
          HPDF_Page_BeginText(pg);
          HPDF_Page_SetFontAndSize(pg, fonts[f], s);
          // The text is placed by its baseline, taken as 0.82 of the font size below the top of
          // the line: 8.2 pt for a 10 pt font. The fonts were opened with WinAnsiEncoding, so the
          // string must be one byte per character.
          HPDF_Page_TextOut(pg, k(c.x), hpt - k(c.y) - 0.82f * s, WinAnsiBytes(c.text).c_str());
          HPDF_Page_EndText(pg);
          break;
        }
        case DrawCmdKind::Bitmap: {
          if (!c.bitmap || c.bitmap->Empty()) break;
          HPDF_Image img = nullptr;
          for (auto& [b, i] : images) {
            if (b == c.bitmap.get()) img = i;
          }
          if (img == nullptr) {
            const GreyBitmap& b = *c.bitmap;
            // The grey picture is stored as RGB with three equal bytes per pixel, so 240x96 takes
            // 69,120 bytes before compression.
            std::vector<HPDF_BYTE> rgb(static_cast<std::size_t>(b.width * b.height * 3));
            for (int r = 0; r < b.height; ++r) {
              for (int x = 0; x < b.width; ++x) {
                auto* dst = &rgb[(static_cast<std::size_t>(r) * b.width + x) * 3];
                dst[0] = dst[1] = dst[2] = b.Row(r)[x];
              }
            }
            img = HPDF_LoadRawImageFromMem(pdf, rgb.data(), static_cast<HPDF_UINT>(b.width),
                                           static_cast<HPDF_UINT>(b.height), HPDF_CS_DEVICE_RGB, 8);
            images.emplace_back(c.bitmap.get(), img);
          }
          // The image is anchored at its lower left corner and scaled to the planned width and
          // height, whatever its own pixel size.
          HPDF_Page_DrawImage(pg, img, k(c.x), hpt - k(c.y + c.h), k(c.w), k(c.h));
          break;
        }
      }
    }
  }
  HPDF_SaveToStream(pdf);
  std::string out(HPDF_GetStreamSize(pdf), '\0');
  // len is the room available on the way in and the number of bytes read on the way out; the
  // resize then trims to it.
  HPDF_UINT32 len = static_cast<HPDF_UINT32>(out.size());
  HPDF_ReadFromStream(pdf, reinterpret_cast<HPDF_BYTE*>(out.data()), &len);
  out.resize(len);
  // This frees the pages, fonts and images with the document, so the pointers in the cache are
  // dead from here on. The result has already been copied into out.
  HPDF_Free(pdf);
  return out;
}

// Each iteration builds a new document, fonts and images included, so nothing is carried over from
// one to the next.
void BmLibharu(benchmark::State& state, const Planned& (*input)()) {
  const Planned& p = input();
  std::size_t size = 0;
  const long faults = MinorFaults();
  for (auto _ : state) {
    auto pdf = HaruRender(p);
    size = pdf.size();
    benchmark::DoNotOptimize(pdf);
  }
  CountFaults(state, faults);
  state.counters["bytes"] = static_cast<double>(size);
}

// --- cairo -----------------------------------------------------------------------------------

cairo_status_t CairoWrite(void* out, const unsigned char* data, unsigned int n) {
  // Cairo hands over the file in pieces, in order, so appending them rebuilds it.
  static_cast<std::string*>(out)->append(reinterpret_cast<const char*>(data), n);
  return CAIRO_STATUS_SUCCESS;
}

// Paints the same commands as HaruRender with the same minimum sizes and baseline, but without the
// flip, because cairo's y axis also points down.
std::string CairoRender(const Planned& p) {
  std::string out;
  const double wpt = PxToPt(p.geo.width_px);
  // The height of 100 is never used for a page: each page sets its own size below. out must stay
  // alive until the surface is finished, since CairoWrite appends to it.
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(CairoWrite, &out, wpt, 100);
  cairo_t* cr = cairo_create(surface);
  std::vector<std::pair<const GreyBitmap*, cairo_surface_t*>> images;
  const auto k = [](std::int64_t px) { return PxToPt(px); };
  for (const Page& page : p.pages) {
    const double hpt = PageHeightPx(p, page) * 72.0 / 203.0;
    // Cairo accepts a new page size only before anything is drawn on that page, so this comes
    // ahead of the white background.
    cairo_pdf_surface_set_size(surface, wpt, hpt);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    for (const DrawCmd& c : page.commands) {
      switch (c.kind) {
        case DrawCmdKind::FillRect:
          cairo_set_source_rgb(cr, 0, 0, 0);
          cairo_rectangle(cr, k(c.x), k(c.y), k(c.w), k(c.h));
          cairo_fill(cr);
          break;
        case DrawCmdKind::StrokeRect:
          cairo_set_source_rgb(cr, 0, 0, 0);
          cairo_set_line_width(cr, k(std::max<std::int64_t>(c.thickness, 1)));
          cairo_rectangle(cr, k(c.x), k(c.y), k(c.w), k(c.h));
          cairo_stroke(cr);
          break;
        case DrawCmdKind::Line: {
          const double w = k(std::max<std::int64_t>(c.thickness, 1));
          // As with libharu, the dash pattern must not reach a later StrokeRect, which does not
          // reset it.
          cairo_save(cr);
          cairo_set_source_rgb(cr, 0, 0, 0);
          cairo_set_line_width(cr, w);
          if (c.dashed) {
            const double dash[] = {3, 2};
            cairo_set_dash(cr, dash, 2, 0);
          }
          cairo_move_to(cr, k(c.x), k(c.y) + w / 2);
          cairo_line_to(cr, k(c.x2), k(c.y) + w / 2);
          cairo_stroke(cr);
          cairo_restore(cr);
          break;
        }
        case DrawCmdKind::Text: {
          if (c.text.empty()) break;
          const double s = std::max(k(c.font.height_px), 5.0);
          cairo_select_font_face(cr, c.font.mono ? "Courier" : "Helvetica", CAIRO_FONT_SLANT_NORMAL,
                                 c.font.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
          cairo_set_font_size(cr, s);
          c.invert ? cairo_set_source_rgb(cr, 1, 1, 1) : cairo_set_source_rgb(cr, 0, 0, 0);
          cairo_move_to(cr, k(c.x), k(c.y) + 0.82 * s);
          // Cairo takes UTF-8, so the text goes in as it is, without the WinAnsi step.
          cairo_show_text(cr, c.text.c_str());
          break;
        }
        case DrawCmdKind::Bitmap: {
          if (!c.bitmap || c.bitmap->Empty()) break;
          cairo_surface_t* img = nullptr;
          for (auto& [b, i] : images) {
            if (b == c.bitmap.get()) img = i;
          }
          // Taken outside the cache branch because the scale below needs the bitmap's width and
          // height for a cached image too.
          const GreyBitmap& b = *c.bitmap;
          if (img == nullptr) {
            img = cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(b.width),
                                             static_cast<int>(b.height));
            unsigned char* data = cairo_image_surface_get_data(img);
            // Cairo may pad its rows, so the distance between them is read from the surface and
            // not computed from the width.
            const int stride = cairo_image_surface_get_stride(img);
            for (int r = 0; r < b.height; ++r) {
              for (int x = 0; x < b.width; ++x) {
                const std::uint32_t v = b.Row(r)[x];
                // The row offset counts bytes and x counts four-byte pixels, so x is added after
                // the cast. A grey value of 0x40 is stored as 0xFF404040.
                auto* px = reinterpret_cast<std::uint32_t*>(data + std::ptrdiff_t{r} * stride) + x;
                *px = 0xFF000000u | (v << 16) | (v << 8) | v;
              }
            }
            // The pixels were written behind cairo's back, so it has to be told before the surface
            // serves as a source.
            cairo_surface_mark_dirty(img);
            images.emplace_back(c.bitmap.get(), img);
          }
          cairo_save(cr);
          // Translate comes before scale, otherwise the position would be scaled as well. A 240 px
          // wide bitmap drawn 60 pt wide gets a factor of 0.25, and painting it at the origin then
          // fills the planned box.
          cairo_translate(cr, k(c.x), k(c.y));
          cairo_scale(cr, k(c.w) / static_cast<double>(b.width),
                      k(c.h) / static_cast<double>(b.height));
          cairo_set_source_surface(cr, img, 0, 0);
          cairo_paint(cr);
          cairo_restore(cr);
          break;
        }
      }
    }
    // Ends the page; without it the next page's commands would land on this one.
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  // Finishing writes the remaining parts of the file through CairoWrite, so out is complete only
  // after this call.
  cairo_surface_finish(surface);
  cairo_surface_destroy(surface);
  // Each cached surface was created once in this function, so it is released once, however many
  // times it was drawn.
  for (auto& [b, i] : images) cairo_surface_destroy(i);
  return out;
}

void BmCairo(benchmark::State& state, const Planned& (*input)()) {
  const Planned& p = input();
  std::size_t size = 0;
  const long faults = MinorFaults();
  for (auto _ : state) {
    auto pdf = CairoRender(p);
    size = pdf.size();
    benchmark::DoNotOptimize(pdf);
  }
  CountFaults(state, faults);
  state.counters["bytes"] = static_cast<double>(size);
}

// The names matter: CheckGuard looks up "BmRenderPdf/test_doc" and its like, and a renamed row
// makes it report SKIPPED. The unit matters too, because the guard prints these times as
// microseconds. TestDoc is passed as a function, so its plan is built only when a row runs.
BENCHMARK_CAPTURE(BmRenderPdf, test_doc, TestDoc)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BmPagesToPdf, test_doc, TestDoc)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BmLibharu, test_doc, TestDoc)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BmCairo, test_doc, TestDoc)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BmZlibFloor, test_doc, TestDoc)->Unit(benchmark::kMicrosecond);
// The receipt rows appear in the table only; the guard does not read them.
BENCHMARK_CAPTURE(BmRenderPdf, receipt_40_lines, Receipt)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BmPagesToPdf, receipt_40_lines, Receipt)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BmLibharu, receipt_40_lines, Receipt)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BmCairo, receipt_40_lines, Receipt)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BmZlibFloor, receipt_40_lines, Receipt)->Unit(benchmark::kMicrosecond);

// --- the guard ------------------------------------------------------------------------------

constexpr double kMaxFloorRatio = 1.5;

// The console table, remembering each row's fastest CPU time per iteration (the median when only
// aggregates are reported).
class GuardReporter : public benchmark::ConsoleReporter {
 public:
  // Colours are used only when the output is a terminal, so a redirected table has no escape
  // codes.
  GuardReporter() : ConsoleReporter(isatty(STDOUT_FILENO) != 0 ? OO_Color : OO_None) {}

  // The base class prints the table first; the loop then only collects times for the guard.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const std::string name = run.run_name.str();
      const double cpu = run.GetAdjustedCPUTime();
      // Repetitions share one name, so the smallest time is kept: 210, 195 and 202 leave 195.
      // Other load on the machine tends to add time, which makes the fastest run the steadiest
      // figure.
      if (run.run_type == Run::RT_Iteration) {
        auto [it, added] = fastest_.emplace(name, cpu);
        if (!added) it->second = std::min(it->second, cpu);
      } else if (run.aggregate_name == "median") {
        median_.emplace(name, cpu);
      }
    }
  }

  // 0 when the row did not run.
  double Time(const std::string& name) const {
    // Single runs win over the median, which serves only when the library reported no single runs.
    if (auto it = fastest_.find(name); it != fastest_.end()) return it->second;
    if (auto it = median_.find(name); it != median_.end()) return it->second;
    return 0;
  }

 private:
  std::map<std::string, double> fastest_;
  std::map<std::string, double> median_;
};

// Returns false when the guard failed; a filter that leaves out one of its rows skips it.
bool CheckGuard(const GuardReporter& r) {
  const double ours = r.Time("BmRenderPdf/test_doc");
  const double floor = r.Time("BmZlibFloor/test_doc");
  const double haru = r.Time("BmLibharu/test_doc");
  const double cairo = r.Time("BmCairo/test_doc");
  // A missing row reads as 0, so this also keeps the divisions below from dividing by zero.
  // Skipping returns true, and a filtered run still exits with 0.
  if (ours <= 0 || floor <= 0 || haru <= 0 || cairo <= 0) {
    std::printf(
        "GUARD SKIPPED: the test_doc rows of RenderPdf, ZlibFloor, Libharu and Cairo "
        "did not all run\n");
    return true;
  }
  const double ratio = ours / floor;
  // The floor limit is inclusive and the peers' is strict: 300 us against a floor of 200 us is
  // exactly 1.5 and passes, while a tie with libharu or cairo fails.
  const bool pass = ratio <= kMaxFloorRatio && ours < haru && ours < cairo;
  std::printf(
      "%s: RenderPDF test_doc %.1f us = %.2fx the zlib floor (%.1f us, at most %.1fx); "
      "libharu %.1f us (%.1fx ours), cairo %.1f us (%.1fx ours)\n",
      pass ? "PASS" : "FAIL", ours, ratio, floor, kMaxFloorRatio, haru, haru / ours, cairo,
      cairo / ours);
  return pass;
}

}  // namespace
}  // namespace tarnwick::pdf

int main(int argc, char** argv) {
  // Initialize takes the library's own flags out of argv, so whatever the next line still finds is
  // unknown and ends the program with 1.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  tarnwick::pdf::GuardReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // The guard can be read only after all rows have run. A FAIL becomes exit code 1, so a script
  // can act on it.
  return tarnwick::pdf::CheckGuard(reporter) ? 0 : 1;
}
