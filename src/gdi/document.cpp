/*
 * Builds print documents and fills in their paper settings. Preview lines are sorted one by one
 * into text, divider and spacer operations, while the hardware test slip is a fixed list of
 * operations. Both builders end in Normalize, which replaces missing or out-of-range settings, so
 * callers may leave width or locale unset. NormalizePaper applies the same rules to the settings
 * alone.
 */
#include "gdi/document.h"

#include <utility>

#include "base/text.h"

namespace tarnwick::gdi {
namespace {

// Compared with the whole trimmed line here, whereas the ESC/POS builder looks for it anywhere in
// a line.
constexpr std::string_view kCutMarker = "[--- CUT ---]";
// Five dashes stay ordinary text; six become a divider.
constexpr std::size_t kMinRuleLength = 6;

// The match is exact and case-sensitive; any other name, the empty one included, gives 80.
std::int64_t defaultWidth(std::string_view paper_size) {
  if (paper_size == "a4") return 210;
  if (paper_size == "58mm") return 58;
  if (paper_size == "4x6in") return 102;
  return 80;
}

// The wide limits are tested first, so 102 gives "4x6in", and widths from 61 to 94 fall through to
// "80mm".
std::string classForWidth(std::int64_t width_mm) {
  if (width_mm >= 180) return "a4";
  if (width_mm >= 95) return "4x6in";
  if (width_mm <= 60) return "58mm";
  return "80mm";
}

IROp textOp(std::string text, std::string align, std::string scale) {
  IROp op;
  op.Op = "text";
  op.Text = std::move(text);
  op.Align = std::move(align);
  op.Scale = std::move(scale);
  return op;
}

IROp columnsOp(std::string left, std::string right, bool bold) {
  IROp op;
  op.Op = "columns";
  op.Left = std::move(left);
  op.Right = std::move(right);
  op.Bold = bold;
  return op;
}

IROp dividerOp(std::string pattern) {
  IROp op;
  op.Op = "divider";
  op.Pattern = std::move(pattern);
  return op;
}

IROp spacerOp() {
  IROp op;
  op.Op = "spacer";
  op.Lines = 1;
  return op;
}

// The kind becomes the operation's name, so one builder serves both "barcode" and "qr".
IROp symbolOp(std::string kind, std::string value, std::string caption, std::string size) {
  IROp op;
  op.Op = std::move(kind);
  op.Value = std::move(value);
  op.Caption = std::move(caption);
  op.Size = std::move(size);
  op.Align = "center";
  return op;
}

// Preview lines come with their line endings; every trailing CR and LF goes, nothing else.
std::string_view stripLineEnding(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  // The result is a view into the caller's string and must not outlive it.
  return line;
}

}  // namespace

bool isRepeatedChar(std::string_view s, char c) {
  if (s.size() < kMinRuleLength) return false;
  for (const char x : s)
    if (x != c) return false;
  return true;
}

// The steps depend on their order: width, then size class, then the values derived from them. With
// no size and a width of 100, the class becomes "4x6in", the height 152, the margin 3 and the line
// length 64.
Document Normalize(Document doc) {
  if (doc.PaperWidthMM < 1) doc.PaperWidthMM = defaultWidth(doc.PaperSize);
  if (doc.PaperWidthMM > kMaxPaperWidthMM) doc.PaperWidthMM = kMaxPaperWidthMM;
  if (doc.PaperSize.empty()) doc.PaperSize = classForWidth(doc.PaperWidthMM);
  // Read after the class is filled in, so a label recognised by width alone also gets the label
  // height and margin.
  const bool label = doc.PaperSize == "4x6in";
  if (doc.PaperHeightMM < 1 && label) doc.PaperHeightMM = 152;
  // Zero means "default", so a margin of exactly 0 cannot be asked for.
  if (doc.MarginMM < 0) doc.MarginMM = 0;
  if (doc.MarginMM == 0) doc.MarginMM = label ? 3 : 2;
  if (doc.MarginMM > 20) doc.MarginMM = 20;
  // Out-of-range sizes fall back to 12 instead of the nearest limit: 30 becomes 12, not 24.
  if (doc.FontSizePx < 8 || doc.FontSizePx > 24) doc.FontSizePx = 12;
  // Chosen by width, not by class name, so "a4" given with a width of 80 gets 48.
  if (doc.CharsPerLine < 1) {
    if (doc.PaperWidthMM <= 60) {
      doc.CharsPerLine = 32;
    } else if (doc.PaperWidthMM >= 95) {
      doc.CharsPerLine = 64;
    } else {
      doc.CharsPerLine = 48;
    }
  }
  if (doc.Locale.empty()) doc.Locale = "en";
  return doc;
}

// Leaves out the copies, so their operations are not duplicated just to settle the paper. A new
// paper setting must be added to this list, or its value is lost here.
Document NormalizePaper(const Document& doc) {
  Document paper;
  paper.Version = doc.Version;
  paper.PaperSize = doc.PaperSize;
  paper.PaperWidthMM = doc.PaperWidthMM;
  paper.PaperHeightMM = doc.PaperHeightMM;
  paper.MarginMM = doc.MarginMM;
  paper.FontSizePx = doc.FontSizePx;
  paper.CharsPerLine = doc.CharsPerLine;
  paper.Locale = doc.Locale;
  return Normalize(std::move(paper));
}

Document BuildFallbackDocument(const std::vector<std::string>& lines, std::string_view paper_size,
                               std::int64_t paper_width_mm, std::string_view locale) {
  std::vector<IROp> ops;
  for (const std::string& raw : lines) {
    const std::string_view line = stripLineEnding(raw);
    const std::string_view key = text::TrimSpace(line);
    // Must come before the text case, or the marker would be printed as text.
    if (key == kCutMarker) continue;
    if (key.empty()) {
      ops.push_back(spacerOp());
    } else if (isRepeatedChar(key, '-')) {
      ops.push_back(dividerOp("dashed"));
    } else if (isRepeatedChar(key, '=')) {
      ops.push_back(dividerOp("double"));
    } else {
      // The untrimmed text, so indented preview lines stay indented.
      ops.push_back(textOp(std::string(line), "left", "1x1"));
    }
  }
  // Reached with no lines or with cut markers only; a single blank line already yields a spacer
  // and so no title.
  if (ops.empty()) {
    IROp title = textOp("Tarnwick Order", "center", "1x2");
    title.Bold = true;
    ops.push_back(std::move(title));
  }
  Document doc;
  doc.Version = 1;
  doc.PaperSize = std::string(paper_size);
  doc.PaperWidthMM = paper_width_mm;
  doc.Locale = std::string(locale);
  doc.Copies.push_back(IRCopy{.CopyIndex = 1, .Ops = std::move(ops)});
  return Normalize(std::move(doc));
}

Document BuildLocalTestDocument(std::string_view printer_name, std::string_view agent_uid) {
  const std::string printer =
      text::IsBlank(printer_name) ? "Windows Driver Printer" : std::string(printer_name);

  IROp heading = textOp("PACKING SLIP · TEST", "center", "2x2");
  heading.Bold = true;
  heading.Invert = true;
  IROp mode = textOp("Tarnwick Windows Driver (GDI) Mode", "center", "1x1");
  mode.Bold = true;
  IROp grind = textOp("    Grind: Espresso · Roast: Medium", "left", "");
  IROp note_title = textOp(" CUSTOMER NOTE ", "left", "");
  note_title.Bold = true;
  note_title.Invert = true;
  IROp note =
      textOp("Fragile item — please pack with bubble wrap & leave at front porch.", "left", "");
  note.Bold = true;

  // The list is in print order, and the operations moved into it must not be used afterwards.
  std::vector<IROp> ops = {
      std::move(heading),
      spacerOp(),
      std::move(mode),
      textOp("4x6 Rollo / Munbyn / Zebra / A4 Ready", "center", "1x1"),
      dividerOp("double"),
      columnsOp("Printer:", printer, true),
      columnsOp("Agent UID:", std::string(agent_uid), false),
      columnsOp("Unicode:", "EUR € · Café · 中文 · 日本語", false),
      dividerOp("dashed"),
      columnsOp("QTY  ITEM", "SKU", true),
      dividerOp("dashed"),
      columnsOp("[ ] 2x Artisan Coffee Beans (500g)", "COF-500", true),
      std::move(grind),
      columnsOp("[ ] 1x Ceramic Pour-Over Dripper", "DRP-01", true),
      dividerOp("dashed"),
      std::move(note_title),
      std::move(note),
      dividerOp("double"),
      symbolOp("barcode", "TK-1024", "ORDER #TK-1024", "md"),
      spacerOp(),
      symbolOp("qr", std::string(kVendorURL), "Tarnwick for WooCommerce", "sm"),
  };

  // These are the values Normalize itself picks for an otherwise empty "4x6in" document.
  Document doc;
  doc.Version = 1;
  doc.PaperSize = "4x6in";
  doc.PaperWidthMM = 102;
  doc.PaperHeightMM = 152;
  doc.MarginMM = 3;
  doc.FontSizePx = 12;
  doc.CharsPerLine = 64;
  doc.Locale = "en";
  doc.Copies.push_back(IRCopy{.CopyIndex = 1, .Ops = std::move(ops)});
  return Normalize(std::move(doc));
}

}  // namespace tarnwick::gdi
