#include "document/document.h"

#include <utility>

#include "base/text.h"

namespace tarnwick::document {
namespace {

constexpr std::string_view kCutMarker = "[--- CUT ---]";
constexpr std::size_t kMinRuleLength = 6;

std::int64_t DefaultWidth(std::string_view paper_size) {
  if (paper_size == "a4") return 210;
  if (paper_size == "58mm") return 58;
  if (paper_size == "4x6in") return 102;
  return 80;
}

std::string ClassForWidth(std::int64_t width_mm) {
  if (width_mm >= 180) return "a4";
  if (width_mm >= 95) return "4x6in";
  if (width_mm <= 60) return "58mm";
  return "80mm";
}

IROp TextOp(std::string text, std::string align, std::string scale) {
  IROp op;
  op.op = "text";
  op.text = std::move(text);
  op.align = std::move(align);
  op.scale = std::move(scale);
  return op;
}

IROp ColumnsOp(std::string left, std::string right, bool bold) {
  IROp op;
  op.op = "columns";
  op.left = std::move(left);
  op.right = std::move(right);
  op.bold = bold;
  return op;
}

IROp DividerOp(std::string pattern) {
  IROp op;
  op.op = "divider";
  op.pattern = std::move(pattern);
  return op;
}

IROp SpacerOp() {
  IROp op;
  op.op = "spacer";
  op.lines = 1;
  return op;
}

IROp SymbolOp(std::string kind, std::string value, std::string caption, std::string size) {
  IROp op;
  op.op = std::move(kind);
  op.value = std::move(value);
  op.caption = std::move(caption);
  op.size = std::move(size);
  op.align = "center";
  return op;
}

// Preview lines come with their line endings; every trailing CR and LF goes, nothing else.
std::string_view StripLineEnding(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

}  // namespace

bool IsRepeatedChar(std::string_view s, char c) {
  if (s.size() < kMinRuleLength) return false;
  for (const char x : s)
    if (x != c) return false;
  return true;
}

Document Normalize(Document doc) {
  if (doc.paper_width_mm < 1) doc.paper_width_mm = DefaultWidth(doc.paper_size);
  if (doc.paper_width_mm > kMaxPaperWidthMM) doc.paper_width_mm = kMaxPaperWidthMM;
  if (doc.paper_size.empty()) doc.paper_size = ClassForWidth(doc.paper_width_mm);
  const bool label = doc.paper_size == "4x6in";
  if (doc.paper_height_mm < 1 && label) doc.paper_height_mm = 152;
  // Zero means "default", so a margin of exactly 0 cannot be asked for.
  if (doc.margin_mm < 0) doc.margin_mm = 0;
  if (doc.margin_mm == 0) doc.margin_mm = label ? 3 : 2;
  if (doc.margin_mm > 20) doc.margin_mm = 20;
  if (doc.font_size_px < 8 || doc.font_size_px > 24) doc.font_size_px = 12;
  if (doc.chars_per_line < 1) {
    if (doc.paper_width_mm <= 60) {
      doc.chars_per_line = 32;
    } else if (doc.paper_width_mm >= 95) {
      doc.chars_per_line = 64;
    } else {
      doc.chars_per_line = 48;
    }
  }
  if (doc.locale.empty()) doc.locale = "en";
  return doc;
}

Document NormalizePaper(const Document& doc) {
  Document paper;
  paper.version = doc.version;
  paper.paper_size = doc.paper_size;
  paper.paper_width_mm = doc.paper_width_mm;
  paper.paper_height_mm = doc.paper_height_mm;
  paper.margin_mm = doc.margin_mm;
  paper.font_size_px = doc.font_size_px;
  paper.chars_per_line = doc.chars_per_line;
  paper.locale = doc.locale;
  return Normalize(std::move(paper));
}

Document BuildFallbackDocument(const std::vector<std::string>& lines, std::string_view paper_size,
                               std::int64_t paper_width_mm, std::string_view locale) {
  std::vector<IROp> ops;
  for (const std::string& raw : lines) {
    const std::string_view line = StripLineEnding(raw);
    const std::string_view key = text::TrimSpace(line);
    if (key == kCutMarker) continue;
    if (key.empty()) {
      ops.push_back(SpacerOp());
    } else if (IsRepeatedChar(key, '-')) {
      ops.push_back(DividerOp("dashed"));
    } else if (IsRepeatedChar(key, '=')) {
      ops.push_back(DividerOp("double"));
    } else {
      // The untrimmed text, so indented preview lines stay indented.
      ops.push_back(TextOp(std::string(line), "left", "1x1"));
    }
  }
  if (ops.empty()) {
    IROp title = TextOp("Tarnwick Order", "center", "1x2");
    title.bold = true;
    ops.push_back(std::move(title));
  }
  Document doc;
  doc.version = 1;
  doc.paper_size = std::string(paper_size);
  doc.paper_width_mm = paper_width_mm;
  doc.locale = std::string(locale);
  doc.copies.push_back(IRCopy{.copy_index = 1, .ops = std::move(ops)});
  return Normalize(std::move(doc));
}

Document BuildLocalTestDocument(std::string_view printer_name, std::string_view agent_uid) {
  const std::string printer =
      text::IsBlank(printer_name) ? "Windows Driver Printer" : std::string(printer_name);

  IROp heading = TextOp("PACKING SLIP · TEST", "center", "2x2");
  heading.bold = true;
  heading.invert = true;
  IROp mode = TextOp("Tarnwick Windows Driver (GDI) Mode", "center", "1x1");
  mode.bold = true;
  IROp grind = TextOp("    Grind: Espresso · Roast: Medium", "left", "");
  IROp note_title = TextOp(" CUSTOMER NOTE ", "left", "");
  note_title.bold = true;
  note_title.invert = true;
  IROp note =
      TextOp("Fragile item — please pack with bubble wrap & leave at front porch.", "left", "");
  note.bold = true;

  std::vector<IROp> ops = {
      std::move(heading),
      SpacerOp(),
      std::move(mode),
      TextOp("4x6 Rollo / Munbyn / Zebra / A4 Ready", "center", "1x1"),
      DividerOp("double"),
      ColumnsOp("Printer:", printer, true),
      ColumnsOp("Agent UID:", std::string(agent_uid), false),
      ColumnsOp("Unicode:", "EUR € · Café · 中文 · 日本語", false),
      DividerOp("dashed"),
      ColumnsOp("QTY  ITEM", "SKU", true),
      DividerOp("dashed"),
      ColumnsOp("[ ] 2x Artisan Coffee Beans (500g)", "COF-500", true),
      std::move(grind),
      ColumnsOp("[ ] 1x Ceramic Pour-Over Dripper", "DRP-01", true),
      DividerOp("dashed"),
      std::move(note_title),
      std::move(note),
      DividerOp("double"),
      SymbolOp("barcode", "TK-1024", "ORDER #TK-1024", "md"),
      SpacerOp(),
      SymbolOp("qr", std::string(kVendorURL), "Tarnwick for WooCommerce", "sm"),
  };

  Document doc;
  doc.version = 1;
  doc.paper_size = "4x6in";
  doc.paper_width_mm = 102;
  doc.paper_height_mm = 152;
  doc.margin_mm = 3;
  doc.font_size_px = 12;
  doc.chars_per_line = 64;
  doc.locale = "en";
  doc.copies.push_back(IRCopy{.copy_index = 1, .ops = std::move(ops)});
  return Normalize(std::move(doc));
}

}  // namespace tarnwick::document
