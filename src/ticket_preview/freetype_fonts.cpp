/*
 * Draws characters as one-bit bitmaps of a requested cell size and caches them by character, width
 * and height. Glyph is the entry point: it takes the lock, looks in the cache and calls
 * State::Draw on a miss. Draw tries the monospace face, then the CJK face, and falls back to
 * BoxGlyph when neither has the character or FreeType fails.
 */
#include "ticket_preview/freetype_fonts.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <cmath>
#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace tarnwick::ticket_preview {
namespace {

// Drawn glyphs kept per process; a few hundred cover every receipt, the bound stops a hostile
// stream of distinct characters and sizes from growing the cache without end.
constexpr std::size_t kMaxCachedGlyphs = 8192;
struct GlyphKey {
  char32_t c;
  int width;
  int height;
  bool operator==(const GlyphKey&) const = default;
};

struct GlyphKeyHash {
  std::size_t operator()(const GlyphKey& k) const {
    // The shifts keep width and height apart while both are below 4096; larger values only cause
    // more collisions, since operator== still compares the full key.
    return std::hash<std::uint64_t>()((std::uint64_t{k.c} << 24) ^ (std::uint64_t(k.width) << 12) ^
                                      std::uint64_t(k.height));
  }
};

}  // namespace

struct FreeTypeFonts::State {
  std::mutex mu;  // FreeType faces are not safe to use from two threads at once
  FT_Library library = nullptr;
  FT_Face mono = nullptr;
  FT_Face cjk = nullptr;
  std::unordered_map<GlyphKey, MonoBitmap, GlyphKeyHash> cache;

  FT_Face Open(const FontFile& file) {
    if (library == nullptr || file.path.empty()) return nullptr;
    FT_Face face = nullptr;
    if (FT_New_Face(library, file.path.c_str(), file.index, &face) != 0) return nullptr;
    if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0) {
      FT_Done_Face(face);
      return nullptr;
    }
    return face;
  }

  // Must run with `mu` held, as it changes the face's size and its single glyph slot.
  MonoBitmap Draw(char32_t c, int width, int height);
};

// Scales the face so the glyph's advance fits the cell's width and the face's line (ascender to
// descender) its height, centres both, and draws the outline in FreeType's one-bit mode.
MonoBitmap FreeTypeFonts::State::Draw(char32_t c, int width, int height) {
  FT_Face face = nullptr;
  FT_UInt index = 0;
  for (FT_Face candidate : {mono, cjk}) {
    if (candidate == nullptr) continue;
    index = FT_Get_Char_Index(candidate, c);
    if (index != 0) {
      face = candidate;
      break;
    }
  }
  if (face == nullptr) return BoxGlyph(c, width, height);

  // FT_LOAD_NO_SCALE gives the advance in font units; a failed or zero advance is replaced so that
  // the division below stays valid.
  FT_Fixed advance = 0;
  if (FT_Get_Advance(face, index, FT_LOAD_NO_SCALE, &advance) != 0 || advance <= 0) {
    advance = face->max_advance_width > 0 ? face->max_advance_width : face->units_per_EM;
  }
  const double em = face->units_per_EM;
  const auto advance_units = static_cast<double>(advance);
  const double line = std::max<double>(face->ascender - face->descender, em);
  // The tighter limit wins. With em 1000, ascender 800, descender -200 and advance 600, a 12x24
  // cell allows 24 pixels by height and 20 by width, so 20 is used.
  const double pixels = std::min(height * em / line, width * em / advance_units);
  // Written as a negation so that NaN also ends in a box. The size goes in as 1/64 points, and at
  // 72 dpi a point is a pixel: 20 becomes 1280.
  if (!(pixels >= 1.0) ||
      FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(pixels * 64.0), 72, 72) != 0 ||
      FT_Load_Glyph(face, index, FT_LOAD_TARGET_MONO) != 0 ||
      FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO) != 0) {
    return BoxGlyph(c, width, height);
  }

  MonoBitmap glyph(width, height);
  const FT_GlyphSlot slot = face->glyph;
  const FT_Bitmap& bits = slot->bitmap;
  if (bits.pixel_mode != FT_PIXEL_MODE_MONO) return glyph;
  const double scale = pixels / em;
  // In the same example the scale is 0.02, so the baseline lies at (24 - 20) / 2 + 16 = 18 rows
  // from the top and the origin at column 0.
  const int baseline =
      static_cast<int>(std::lround((height - line * scale) / 2.0 + face->ascender * scale));
  const int origin = static_cast<int>(std::lround((width - advance_units * scale) / 2.0));
  const int left = origin + slot->bitmap_left;
  const int top = baseline - slot->bitmap_top;
  for (unsigned row = 0; row < bits.rows; ++row) {
    // Rows are `pitch` bytes apart, which may exceed the width in use, and the leftmost dot is the
    // highest bit: column 10 is byte 1, mask 0x20.
    const unsigned char* line_bits = bits.buffer + static_cast<std::ptrdiff_t>(row) * bits.pitch;
    for (unsigned col = 0; col < bits.width; ++col) {
      if (line_bits[col / 8] & (0x80 >> (col % 8))) {
        glyph.Set(left + static_cast<int>(col), top + static_cast<int>(row));
      }
    }
  }
  return glyph;
}

FreeTypeFonts::FreeTypeFonts(const FontFiles& files) : state_(std::make_unique<State>()) {
  if (FT_Init_FreeType(&state_->library) != 0) {
    state_->library = nullptr;
    return;
  }
  state_->mono = state_->Open(files.monospace);
  state_->cjk = state_->Open(files.cjk);
}

FreeTypeFonts::~FreeTypeFonts() {
  // Faces go before the library, because FT_Done_FreeType also frees the faces still open in it.
  if (state_->mono != nullptr) FT_Done_Face(state_->mono);
  if (state_->cjk != nullptr) FT_Done_Face(state_->cjk);
  if (state_->library != nullptr) FT_Done_FreeType(state_->library);
}

MonoBitmap FreeTypeFonts::Glyph(char32_t c, int width, int height) const {
  if (width <= 0 || height <= 0) return {};
  const GlyphKey key{c, width, height};
  std::lock_guard lock(state_->mu);
  if (auto it = state_->cache.find(key); it != state_->cache.end()) return it->second;
  // A full cache is emptied as a whole; callers hold copies, so no bitmap already returned is
  // affected.
  if (state_->cache.size() >= kMaxCachedGlyphs) state_->cache.clear();
  return state_->cache.emplace(key, state_->Draw(c, width, height)).first->second;
}

// Needs no lock, since the face pointers are set in the constructor and do not change afterwards.
bool FreeTypeFonts::HasMonospace() const { return state_->mono != nullptr; }
bool FreeTypeFonts::HasCJK() const { return state_->cjk != nullptr; }

const Fonts& SystemFonts() {
  static const FreeTypeFonts fonts(FindFontFiles());
  return fonts;
}

}  // namespace tarnwick::ticket_preview
