// The real fonts for previews: a monospace face for text and a CJK face for the characters it
// lacks, drawn with FreeType as one-bit glyphs the way a thermal head prints them. The faces are
// opened once and every glyph drawn is kept, so previews from web server threads share them.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "ticket_preview/fonts.h"

namespace tarnwick::ticket_preview {

struct FontFile {
  std::string path;  // empty: none
  int index = 0;     // the face inside a collection (.ttc)
};

struct FontFiles {
  FontFile monospace;
  FontFile cjk;
};

struct FontQuery {
  const char* pattern;  // such as "Liberation Sans,sans-serif:bold"
  char32_t must_have;   // a character the font must have; 0: any font
};

// A face that can draw Simplified Chinese.
inline constexpr FontQuery kChineseFont = {
    "WenQuanYi Micro Hei,Noto Sans CJK SC,sans-serif:lang=zh-cn", U'\u4E2D'};

// fontconfig's best match for each query, in order; an empty path where none fits.
std::vector<FontFile> MatchFonts(std::initializer_list<FontQuery> queries);

// The monospace font and the Simplified Chinese font that fontconfig picks on this machine; an
// empty path for each that is not installed (a CJK pick that cannot draw Chinese counts as none).
FontFiles FindFontFiles();

class FreeTypeFonts final : public Fonts {
 public:
  // Opens the faces; a file that is missing or not a font is left out, and characters no face
  // has are drawn as boxes.
  explicit FreeTypeFonts(const FontFiles& files);
  ~FreeTypeFonts() override;
  FreeTypeFonts(const FreeTypeFonts&) = delete;
  FreeTypeFonts& operator=(const FreeTypeFonts&) = delete;

  MonoBitmap Glyph(char32_t c, int width, int height) const override;

  bool HasMonospace() const;
  bool HasCJK() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The process's fonts: FindFontFiles on first use, kept until the process ends.
const Fonts& SystemFonts();

}  // namespace tarnwick::ticket_preview
