// Follows the Epson ESC/POS command reference for the standard-mode commands a receipt uses:
// print modes and sizes, justification, feeds, tabs and positions, code tables, Kanji (GB18030)
// mode, cuts, GS v 0 raster and ESC * bit images, GS ( k QR codes and GS k barcodes.
#include "ticket_preview/interpreter.h"

#include <algorithm>

#include "ticket_preview/interpreter_state.h"

namespace tarnwick::ticket_preview::interpreter_internal {

// Walks the printer's byte stream, turning commands into mode changes or calls on the paper, and
// other bytes into line feeds, tabs, glyphs or nothing. Run hands the bytes after ESC, GS or FS to
// Esc, Gs or Fs, which return how many parameter bytes they used, so the next pass starts just
// past the command; kCutOff ends the run. The handlers share modes_, whose sizes and styles
// PutChar copies into each LineItem, so a later change leaves characters already waiting on the
// line alone. Passes, new glyphs and characters are charged to the budget. Finish comes after Run.
void Interpreter::Run(std::string_view bytes) {
  std::size_t at = 0;
  while (at < bytes.size() && !paper_.Full() && budget_.Take(1)) {
    const unsigned char b = static_cast<unsigned char>(bytes[at]);
    std::size_t used = 1;
    if (b == kESC || b == kGS || b == kFS || b == kDLE) {
      if (at + 1 >= bytes.size()) break;
      const auto command = static_cast<unsigned char>(bytes[at + 1]);
      const std::string_view p = bytes.substr(at + 2);
      std::size_t n = 0;
      switch (b) {
        case kESC:
          n = Esc(command, p);
          break;
        case kGS:
          n = Gs(command, p);
          break;
        case kFS:
          n = Fs(command, p);
          break;
        default: {
          // DLE starts only the real-time commands; before anything else it is a lone byte.
          const std::optional<std::size_t> length = ParameterLength(b, command, p);
          if (!length) {
            ++at;
            continue;
          }
          n = *length;
          break;
        }
      }
      // Esc, Gs and Fs report a cut-off themselves; for DLE the comparison with p.size() is what
      // catches it.
      if (n == kCutOff || n > p.size()) break;
      used = 2 + n;
    } else if (b == kLF) {
      LineFeed();
    } else if (b == kHT) {
      Tab();
    } else if (b == kCR || b < 0x20 || b == 0x7F) {
      // CR prints nothing while automatic line feed is off; other control bytes are ignored.
    } else {
      used = Text(bytes.substr(at));
    }
    at += used;
  }
}

// A byte from 0x81 up that starts no GB18030 sequence, or comes outside Kanji mode, is looked up
// in the current code table. A zero entry there prints nothing but still uses its byte, so Run
// moves on.
std::size_t Interpreter::Text(std::string_view rest) {
  const unsigned b = Byte(rest, 0);
  if (modes_.kanji && b >= 0x81) {
    if (const std::size_t n = GB18030Length(rest); n > 0) {
      PutChar(gb18030_.Decode(rest.substr(0, n)), true);
      return n;
    }
  }
  const char32_t c = b < 0x80 ? char32_t{b} : escpos::UpperHalf(modes_.page)[b - 0x80];
  if (c != 0) PutChar(c, false);
  return 1;
}

// Characters waiting on the line are dropped, not printed. SetArea comes last because it reads the
// margin and width from modes_. Stored QR data goes with the modes; the glyph cache stays.
void Interpreter::Reset() {
  paper_.DiscardLine();
  modes_ = Modes{};
  SetArea();
}

std::shared_ptr<const MonoBitmap> Interpreter::GlyphFor(char32_t c, int width, int height) {
  // Width and height get eight bits each, so both must stay below 256 or keys would collide.
  // U+0041 at 12 by 24 gives 0x410C18.
  const std::uint64_t key =
      std::uint64_t{c} << 16 | std::uint64_t(width) << 8 | std::uint64_t(height);
  if (auto it = glyphs_.find(key); it != glyphs_.end()) return it->second;
  // Dropping the whole cache is harmless to waiting line items, which share ownership of their
  // glyphs.
  if (glyphs_.size() >= kMaxCachedGlyphs) glyphs_.clear();
  // Only a cache miss is charged: 5,288 for a 12 by 24 glyph. A refusal gives an empty bitmap
  // rather than null, since TextLine dereferences the result, and it is not cached.
  if (!budget_.Take(kGlyphWork + std::int64_t{width} * height)) {
    return std::make_shared<const MonoBitmap>();
  }
  auto glyph = std::make_shared<const MonoBitmap>(fonts_.Glyph(c, width, height));
  glyphs_.emplace(key, glyph);
  return glyph;
}

void Interpreter::PutChar(char32_t c, bool wide) {
  const int cell_w = modes_.font_b ? kFontBWidth : kFontAWidth;
  const int cell_h = modes_.font_b ? kFontBHeight : kFontAHeight;
  const int glyph_w = wide ? 2 * cell_w : cell_w;
  LineItem item;
  item.dots = GlyphFor(c, glyph_w, cell_h);
  item.scale_x = modes_.width_mul;
  item.scale_y = modes_.height_mul;
  // Right spacing is scaled with the character and left out for wide ones: with 12-dot cells,
  // spacing 2 and double width, a narrow character takes 28 dots and a wide one 48.
  item.width = (glyph_w + (wide ? 0 : modes_.right_spacing)) * modes_.width_mul;
  item.height = cell_h * modes_.height_mul;
  item.bold = modes_.emphasis || modes_.double_strike;
  item.underline = modes_.underline;
  item.invert = modes_.invert;
  // Painted later, when the line prints: its dots scaled up, inside the print area.
  if (!budget_.Take(std::int64_t{std::min(item.width, paper_.AreaWidth())} * item.height)) return;
  paper_.Put(std::move(item), modes_.align, modes_.line_spacing);
}

// A tab moves strictly forward, even from a stop: with 12-dot cells the default step is 96, so 96
// and 100 both go to 192. Custom stops rise, so the first one past x is the nearest; beyond the
// last, the tab does nothing.
void Interpreter::Tab() {
  const int x = paper_.LineX();
  if (modes_.tabs.empty()) {
    const int step = kDefaultTabColumns * kFontAWidth;
    paper_.MoveTo((x / step + 1) * step);
    return;
  }
  for (int stop : modes_.tabs) {
    if (stop > x) {
      paper_.MoveTo(stop);
      return;
    }
  }
}

// The waiting line is printed first so that it lands above the cut; the feed is in dots.
void Interpreter::CutPaper(int feed) {
  FlushLine();
  paper_.Feed(feed);
  paper_.Cut();
}

void Interpreter::SetArea() {
  const int width = modes_.area_width > 0 ? modes_.area_width : dots_wide_;
  paper_.SetArea(modes_.left_margin, width);
}

std::size_t Interpreter::Esc(unsigned char command, std::string_view p) {
  const std::optional<std::size_t> length = ParameterLength(kESC, command, p);
  if (!length) return 0;  // unknown: ESC and this byte are ignored
  if (*length > p.size()) return kCutOff;
  // For a command without parameters this is already the next command's byte, or 0 at the end of
  // the data, so those cases must not use it.
  const unsigned n = p.empty() ? 0 : Byte(p, 0);
  switch (command) {
    case '@':
      Reset();
      break;
    case '!':
      // One byte sets all five modes, so a clear bit switches its mode off: 0x30 gives double
      // width and height in Font A with no emphasis or underline. Double strike keeps its value.
      modes_.font_b = n & 0x01;
      modes_.emphasis = n & 0x08;
      modes_.height_mul = n & 0x10 ? 2 : 1;
      modes_.width_mul = n & 0x20 ? 2 : 1;
      modes_.underline = n & 0x80 ? 1 : 0;
      break;
    case 'E':
      modes_.emphasis = n & 1;
      break;
    case 'G':
      modes_.double_strike = n & 1;
      break;
    case '-':
      if (auto c = Choice(n, 3)) modes_.underline = static_cast<int>(*c);
      break;
    case 'M':
      if (auto c = Choice(n, 2)) modes_.font_b = *c == 1;
      break;
    case 'a':
      // Justification takes effect only at the start of a line.
      if (auto c = Choice(n, 3); c && paper_.LineEmpty()) modes_.align = static_cast<Align>(*c);
      break;
    case ' ':
      modes_.right_spacing = static_cast<int>(n);
      break;
    case '2':
      modes_.line_spacing = kDefaultLineSpacing;
      break;
    case '3':
      modes_.line_spacing = static_cast<int>(n);
      break;
    case 'd':
      LineFeed();
      // LineFeed has already fed the first of the n lines, so n = 3 adds two more. With n = 0 the
      // line is still printed and fed once.
      if (n > 1) paper_.Feed(static_cast<int>(n - 1) * modes_.line_spacing);
      break;
    case 'J':
      paper_.PrintLine(modes_.align, static_cast<int>(n));
      break;
    case 'e':
    case 'K':
      paper_.PrintLine(modes_.align, 0);  // a preview does not feed backwards
      break;
    case 't':
      modes_.page = n == 19 ? CodePage::PC858 : n == 16 ? CodePage::WPC1252 : CodePage::PC437;
      break;
    case '$':
      paper_.MoveTo(static_cast<int>(n + Byte(p, 1) * 256u));
      break;
    case '\\':
      // The offset is signed, low byte first: F6 FF is -10 and moves left.
      paper_.MoveTo(paper_.LineX() + static_cast<std::int16_t>(n | Byte(p, 1) << 8));
      break;
    case 'D': {
      modes_.tabs.clear();
      // Stops are turned into dots now, by Font A's width even in Font B, so later size changes do
      // not move them. With 12-dot cells, columns 8 and 20 become 96 and 240. An empty list brings
      // back the default stops.
      const int column = (kFontAWidth + modes_.right_spacing) * modes_.width_mul;
      int last = 0;
      for (std::size_t i = 0; i < *length && p[i] != '\0'; ++i) {
        // Positions must rise; the first that does not ends the list.
        if (Byte(p, i) <= static_cast<unsigned>(last)) break;
        last = static_cast<int>(Byte(p, i));
        modes_.tabs.push_back(last * column);
      }
      break;
    }
    case 'i':
    case 'm':
      CutPaper(0);
      break;
    case '*':
      return BitImage(p);
    default:
      break;
  }
  // The full length is returned even when a value was rejected, or its parameters would be printed
  // as text.
  return *length;
}

std::size_t Interpreter::Gs(unsigned char command, std::string_view p) {
  const std::optional<std::size_t> length = ParameterLength(kGS, command, p);
  if (!length) return 0;
  if (*length > p.size()) return kCutOff;
  const unsigned n = p.empty() ? 0 : Byte(p, 0);
  switch (command) {
    case '!':
      // Sizes past 8 times are not defined; the printer ignores such a command.
      if ((n & 0x88) == 0) {
        // The high digit is the width, the low one the height, each less one: 0x12 is 2 times wide
        // and 3 times high.
        modes_.width_mul = static_cast<int>((n >> 4) & 7) + 1;
        modes_.height_mul = static_cast<int>(n & 7) + 1;
      }
      break;
    case 'B':
      modes_.invert = n & 1;
      break;
    case 'V':
      if (n == 0 || n == 1 || n == '0' || n == '1') {
        CutPaper(0);
      } else if (*length == 2) {
        CutPaper(static_cast<int>(Byte(p, 1)));
      }
      break;
    case 'L':
      if (paper_.LineEmpty()) {
        modes_.left_margin = static_cast<int>(n + Byte(p, 1) * 256u);
        SetArea();
      }
      break;
    case 'W':
      if (paper_.LineEmpty()) {
        // A width of 0 is raised to 1 because area_width 0 means the whole paper to SetArea.
        modes_.area_width = std::max(1, static_cast<int>(n + Byte(p, 1) * 256u));
        SetArea();
      }
      break;
    case 'h':
      if (n >= 1) modes_.barcode_height = static_cast<int>(n);
      break;
    case 'w':
      if (n >= 1 && n <= 6) modes_.barcode_module = static_cast<int>(n);
      break;
    case 'H':
      if (auto c = Choice(n, 4)) modes_.hri_position = static_cast<int>(*c);
      break;
    case 'f':
      if (auto c = Choice(n, 2)) modes_.hri_font_b = *c == 1;
      break;
    case 'v':
      return n == '0' ? RasterImage(p) : *length;
    case 'k':
      return BarcodeCommand(p);
    case '(':
      if (n == 'k') return QRCommand(p);
      break;
    default:
      break;
  }
  return *length;
}

std::size_t Interpreter::Fs(unsigned char command, std::string_view p) {
  const std::optional<std::size_t> length = ParameterLength(kFS, command, p);
  if (!length) return 0;
  if (*length > p.size()) return kCutOff;
  // Other FS commands are only skipped by their length. Kanji mode lasts until FS . or ESC @.
  if (command == '&') modes_.kanji = true;
  if (command == '.') modes_.kanji = false;
  return *length;
}

}  // namespace tarnwick::ticket_preview::interpreter_internal

namespace tarnwick::ticket_preview {

MonoBitmap Interpret(std::string_view escpos, int dots_wide, int max_height, const Fonts& fonts,
                     PreviewBudget& budget) {
  // Each call starts a new interpreter, so no modes, glyphs or stored QR data carry over between
  // receipts.
  interpreter_internal::Interpreter interpreter(dots_wide, max_height, fonts, budget);
  interpreter.Run(escpos);
  return interpreter.Finish();
}

MonoBitmap Interpret(std::string_view escpos, int dots_wide, int max_height, const Fonts& fonts) {
  PreviewBudget unlimited(kNoPreviewLimits);
  return Interpret(escpos, dots_wide, max_height, fonts, unlimited);
}

}  // namespace tarnwick::ticket_preview
