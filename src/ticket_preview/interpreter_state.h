// The interpreter's state and command handlers, shared by its two sources: interpreter.cpp
// (text, modes, feeds, cuts) and interpreter_graphics.cpp (bit images, raster images, symbols).
// Internal to this module.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "escpos/code_pages.h"
#include "escpos/receipt_printer.h"
#include "ticket_preview/barcode_symbol.h"
#include "ticket_preview/budget.h"
#include "ticket_preview/command_lengths.h"
#include "ticket_preview/fonts.h"
#include "ticket_preview/gb18030.h"
#include "ticket_preview/paper.h"
#include "ticket_preview/qr_symbol.h"

namespace tarnwick::ticket_preview::interpreter_internal {

using escpos::CodePage;

inline constexpr int kFontAWidth = escpos::kCellWidth, kFontAHeight = escpos::kCellHeight;
inline constexpr int kFontBWidth = 9, kFontBHeight = 17;
inline constexpr int kDefaultLineSpacing = escpos::kLinePitch;
inline constexpr int kDefaultTabColumns = 8;  // a tab stop every 8 Font A characters
inline constexpr int kDefaultBarcodeHeight = 162;
inline constexpr int kDefaultBarcodeModule = 3;
inline constexpr int kDefaultQRModule = 3;
inline constexpr std::size_t kMaxCachedGlyphs = 4096;
// Work of drawing a glyph with the fonts (FreeType's outline and raster), beyond its dots.
inline constexpr std::int64_t kGlyphWork = 5'000;

inline constexpr unsigned char kLF = 0x0A, kCR = 0x0D, kHT = 0x09;

// The modes ESC @ puts back.
struct Modes {
  bool font_b = false;
  bool emphasis = false;
  bool double_strike = false;
  int underline = 0;
  int width_mul = 1;
  int height_mul = 1;
  bool invert = false;
  Align align = Align::Left;
  int line_spacing = kDefaultLineSpacing;
  int right_spacing = 0;
  CodePage page = CodePage::PC437;
  bool kanji = false;
  std::vector<int> tabs;  // dots from the area's left; empty: the default stops
  int left_margin = 0;
  int area_width = 0;  // 0: to the paper's right edge
  int barcode_height = kDefaultBarcodeHeight;
  int barcode_module = kDefaultBarcodeModule;
  int hri_position = 0;  // bit 0: above, bit 1: below
  bool hri_font_b = false;
  int qr_module = kDefaultQRModule;
  QRLevel qr_level = QRLevel::L;
  std::string qr_data;
};

inline unsigned Byte(std::string_view s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

// ESC/POS takes both the number and its ASCII digit for small choices (0 or '0').
inline std::optional<unsigned> Choice(unsigned n, unsigned count) {
  if (n < count) return n;
  if (n >= '0' && n < '0' + count) return n - '0';
  return std::nullopt;
}

class Interpreter {
 public:
  // `budget` must outlive the interpreter; the run stops at its first refusal.
  Interpreter(int dots_wide, int max_height, const Fonts& fonts, PreviewBudget& budget)
      : fonts_(fonts),
        budget_(budget),
        dots_wide_(dots_wide),
        paper_(dots_wide, max_height, budget) {}

  void Run(std::string_view bytes);
  // The roll; empty when the budget has failed.
  MonoBitmap Finish() { return paper_.Finish(modes_.align, modes_.line_spacing); }

 private:
  // Each handler gets the bytes after its command byte and returns how many it used, or kCutOff
  // when the data ends inside the command.
  std::size_t Esc(unsigned char command, std::string_view p);
  std::size_t Gs(unsigned char command, std::string_view p);
  std::size_t Fs(unsigned char command, std::string_view p);
  std::size_t Text(std::string_view rest);

  void Reset();
  void PutChar(char32_t c, bool wide);
  std::shared_ptr<const MonoBitmap> GlyphFor(char32_t c, int width, int height);
  void Tab();
  void LineFeed() { paper_.PrintLine(modes_.align, modes_.line_spacing); }
  void FlushLine() {
    if (!paper_.LineEmpty()) LineFeed();
  }
  void CutPaper(int feed);
  void SetArea();

  std::size_t BitImage(std::string_view p);
  std::size_t RasterImage(std::string_view p);
  std::size_t QRCommand(std::string_view p);
  std::size_t BarcodeCommand(std::string_view p);
  void PrintBarcode(BarcodeType type, std::string_view data);
  MonoBitmap TextLine(std::string_view text);

  const Fonts& fonts_;
  PreviewBudget& budget_;
  int dots_wide_;
  Paper paper_;
  Modes modes_;
  GB18030Decoder gb18030_;
  std::unordered_map<std::uint64_t, std::shared_ptr<const MonoBitmap>> glyphs_;
  std::string qr_printed_data_;  // the last symbol made, kept for repeated prints
  QRLevel qr_printed_level_ = QRLevel::L;
  int qr_printed_module_ = 0;
  int qr_printed_room_ = 0;  // the print area's width it was made for
  QRSymbol qr_printed_;
};

}  // namespace tarnwick::ticket_preview::interpreter_internal
