#include "spooler/receipt_faces.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <mutex>
#include <unordered_map>

#include "base/utf8.h"
#include "escpos/cell_glyphs.h"
#include "ticket_preview/freetype_fonts.h"

namespace tarnwick::spooler {
namespace {

// Glyphs kept per process; a few hundred cover every receipt, the bound stops a stream of
// distinct characters and sizes from growing the cache without end.
constexpr std::size_t kMaxCachedGlyphs = 8192;
// Sizes above this are drawn at it (no receipt text comes near 1000 dots).
constexpr std::int64_t kMaxSize = 1000;
// A character no face has: a box of this many font sizes, advancing like a wide letter.
constexpr double kBoxAdvance = 0.6, kBoxWidth = 0.5, kBoxHeight = 0.7;

enum Face { Sans, Bold, Mono, Chinese, FaceCount };

struct Glyph {
  double advance = 0;  // in dots, unhinted, so widths add up as the PDF's do
  std::shared_ptr<const images::MonoBitmap> dots;
  int left = 0;  // from the pen position
  int top = 0;   // from the baseline, upwards
};

}  // namespace

struct ReceiptFaces::State {
  std::mutex mu;  // FreeType faces are not safe to use from two threads at once
  FT_Library library = nullptr;
  FT_Face faces[FaceCount] = {};
  std::unordered_map<std::uint64_t, Glyph> cache;

  FT_Face Open(const ticket_preview::FontFile& file) {
    if (library == nullptr || file.path.empty()) return nullptr;
    FT_Face face = nullptr;
    if (FT_New_Face(library, file.path.c_str(), file.index, &face) != 0) return nullptr;
    if (!FT_IS_SCALABLE(face)) {
      FT_Done_Face(face);
      return nullptr;
    }
    return face;
  }

  static Face Primary(const layout::FontSpec& font) {
    return font.mono ? Mono : font.bold ? Bold : Sans;
  }

  const Glyph& Get(char32_t c, const layout::FontSpec& font) {
    const std::int64_t size = std::clamp<std::int64_t>(font.height_px, 1, kMaxSize);
    const Face primary = Primary(font);
    const std::uint64_t key =
        std::uint64_t{c} << 16 | static_cast<std::uint64_t>(size) << 2 | primary;
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    if (cache.size() >= kMaxCachedGlyphs) cache.clear();
    return cache.emplace(key, Draw(c, static_cast<int>(size), primary)).first->second;
  }

  Glyph Draw(char32_t c, int size, Face primary) {
    // Bold falls back to the regular face, every face to the Chinese one.
    for (Face f : {primary, Sans, Chinese}) {
      FT_Face face = faces[f];
      if (face == nullptr) continue;
      const FT_UInt index = FT_Get_Char_Index(face, c);
      if (index == 0) continue;
      if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size)) != 0 ||
          FT_Load_Glyph(face, index, FT_LOAD_TARGET_MONO) != 0 ||
          FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO) != 0) {
        continue;
      }
      const FT_GlyphSlot slot = face->glyph;
      const FT_Bitmap& bits = slot->bitmap;
      Glyph g;
      g.advance = static_cast<double>(slot->linearHoriAdvance) / 65536.0;
      g.left = slot->bitmap_left;
      g.top = slot->bitmap_top;
      if (bits.pixel_mode == FT_PIXEL_MODE_MONO && bits.width > 0 && bits.rows > 0) {
        auto dots = std::make_shared<images::MonoBitmap>(static_cast<int>(bits.width),
                                                         static_cast<int>(bits.rows));
        for (unsigned row = 0; row < bits.rows; ++row) {
          const unsigned char* line = bits.buffer + static_cast<std::ptrdiff_t>(row) * bits.pitch;
          std::uint8_t* out = dots->Row(static_cast<int>(row));
          for (unsigned col = 0; col < bits.width; ++col) {
            out[col] = (line[col / 8] & (0x80 >> (col % 8))) != 0 ? 1 : 0;
          }
        }
        g.dots = std::move(dots);
      }
      return g;
    }
    Glyph box;
    box.advance = kBoxAdvance * size;
    const int w = std::max(3, static_cast<int>(std::lround(kBoxWidth * size)));
    const int h = std::max(3, static_cast<int>(std::lround(kBoxHeight * size)));
    box.dots = std::make_shared<images::MonoBitmap>(escpos::BoxGlyph(c, w, h));
    box.left = static_cast<int>(std::lround((box.advance - w) / 2));
    box.top = h;
    return box;
  }
};

ReceiptFaces::ReceiptFaces(const ticket_preview::LayoutFontFiles& files)
    : state_(std::make_unique<State>()) {
  if (FT_Init_FreeType(&state_->library) != 0) {
    state_->library = nullptr;
    return;
  }
  state_->faces[Sans] = state_->Open(files.sans);
  state_->faces[Bold] = state_->Open(files.sans_bold);
  state_->faces[Mono] = state_->Open(files.mono);
  state_->faces[Chinese] = state_->Open(files.cjk);
}

ReceiptFaces::~ReceiptFaces() {
  for (FT_Face face : state_->faces) {
    if (face != nullptr) FT_Done_Face(face);
  }
  if (state_->library != nullptr) FT_Done_FreeType(state_->library);
}

std::int64_t ReceiptFaces::MeasureWidth(std::string_view text, const layout::FontSpec& font) const {
  if (text.empty() || font.height_px <= 0) return 0;
  std::lock_guard lock(state_->mu);
  double width = 0;
  for (std::size_t pos = 0; pos < text.size();)
    width += state_->Get(utf8::Next(text, pos), font).advance;
  return std::llround(width);
}

std::vector<layout::GlyphDots> ReceiptFaces::Glyphs(std::string_view text,
                                                    const layout::FontSpec& font) const {
  std::vector<layout::GlyphDots> out;
  if (text.empty() || font.height_px <= 0) return out;
  const auto baseline = std::llround(layout::kBaselineRatio * static_cast<double>(font.height_px));
  std::lock_guard lock(state_->mu);
  double pen = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const Glyph& g = state_->Get(utf8::Next(text, pos), font);
    if (g.dots) {
      out.push_back({.dots = g.dots, .x = std::llround(pen) + g.left, .y = baseline - g.top});
    }
    pen += g.advance;
  }
  return out;
}

const ReceiptFaces& SystemReceiptFaces() {
  static const ReceiptFaces faces(ticket_preview::FindLayoutFontFiles());
  return faces;
}

namespace {

// Defers opening the fonts until a line needs them: most tickets fit their code page.
class LazyCellGlyphs final : public escpos::CellGlyphs {
 public:
  images::MonoBitmap Glyph(char32_t c, int width, int height) const override {
    return ticket_preview::SystemFonts().Glyph(c, width, height);
  }
};

}  // namespace

const escpos::CellGlyphs& SystemCellGlyphs() {
  static const LazyCellGlyphs glyphs;
  return glyphs;
}

}  // namespace tarnwick::spooler
