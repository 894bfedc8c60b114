// The real fonts for previews: a monospace face for text and a CJK face for the characters it
// lacks, drawn with FreeType as one-bit glyphs the way a thermal head prints them. The faces are
// opened once and every glyph drawn is kept, so previews from web server threads share them.
#pragma once

#include <memory>

#include "ticket_preview/font_files.h"
#include "ticket_preview/fonts.h"

namespace tarnwick::ticket_preview {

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
