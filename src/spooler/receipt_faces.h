// The faces a receipt printer's pictures are drawn in: metric twins of the PDF's standard fonts
// (Liberation Sans, Sans Bold and Mono for Helvetica, Helvetica-Bold and Courier, where the
// system keeps them) and a Chinese face for what they lack, drawn with FreeType as one-bit glyphs.
#pragma once

#include <memory>

#include "escpos/cell_glyphs.h"
#include "layout/text_faces.h"
#include "ticket_preview/font_files.h"

namespace tarnwick::spooler {

class ReceiptFaces final : public layout::TextFaces {
 public:
  // Opens the faces; a file that is missing or no font is left out, and characters no face has
  // are boxes.
  explicit ReceiptFaces(const ticket_preview::LayoutFontFiles& files);
  ~ReceiptFaces() override;
  ReceiptFaces(const ReceiptFaces&) = delete;
  ReceiptFaces& operator=(const ReceiptFaces&) = delete;

  std::int64_t MeasureWidth(std::string_view text, const layout::FontSpec& font) const override;
  std::vector<layout::GlyphDots> Glyphs(std::string_view text,
                                        const layout::FontSpec& font) const override;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The process's faces: found on first use, kept until the process ends.
const ReceiptFaces& SystemReceiptFaces();

// The printer-font glyphs of text printed as a picture: the previews' fonts, opened on the first
// glyph drawn.
const escpos::CellGlyphs& SystemCellGlyphs();

}  // namespace tarnwick::spooler
