#include "document/document.h"

#include <algorithm>
#include <utility>

#include "base/text.h"

namespace tarnwick::document {
namespace {

// A preview line equal to this once trimmed is dropped by BuildFallbackDocument; it becomes
// neither text nor a feed_cut operation.
constexpr std::string_view kCutMarker = "[--- CUT ---]";
// Shorter runs stay text: "-----" (5) is printed as written, "------" (6) becomes a divider.
constexpr std::size_t kMinRuleLength = 6;

// Width in millimetres for a class. Each result maps back to its own class through ClassForWidth
// (210 to A4, 102 to Label4x6, 80 to Roll80, 58 to Roll58); NormalizePaper relies on this when a
// document gives neither size nor width, so change the two together.
std::int64_t DefaultWidth(PaperClass paper) {
  switch (paper) {
    case PaperClass::A4:
      return 210;
    case PaperClass::Roll58:
      return 58;
    case PaperClass::Label4x6:
      return 102;
    case PaperClass::Roll80:
      break;
  }
  return 80;
}

// The tests run from wide to narrow, so the order matters: 180 and up is A4, 95 to 179 a label, 60
// and below the narrow roll, and what remains, 61 to 94, the 80 mm roll.
PaperClass ClassForWidth(std::int64_t width_mm) {
  if (width_mm >= 180) return PaperClass::A4;
  if (width_mm >= 95) return PaperClass::Label4x6;
  if (width_mm <= 60) return PaperClass::Roll58;
  return PaperClass::Roll80;
}

// The enums are written as keywords because IROp is the JSON-shaped record; DecodeOp parses them
// back when the builder calls Normalize. Style flags stay false unless the caller sets them on the
// result.
IROp MakeText(std::string text, Align align, Scale scale) {
  IROp op;
  op.op = "text";
  op.text = std::move(text);
  op.align = std::string(Keyword(align));
  op.scale = std::string(Keyword(scale));
  return op;
}

IROp MakeColumns(std::string left, std::string right, bool bold) {
  IROp op;
  op.op = "columns";
  op.left = std::move(left);
  op.right = std::move(right);
  op.bold = bold;
  return op;
}

IROp MakeDivider(RulePattern pattern) {
  IROp op;
  op.op = "divider";
  op.pattern = std::string(Keyword(pattern));
  return op;
}

IROp MakeSpacer() {
  IROp op;
  op.op = "spacer";
  op.lines = 1;
  return op;
}

// `kind` is stored as the operation name, so it has to be "barcode" or "qr" for DecodeOp to read
// the value and caption back.
IROp MakeSymbol(std::string kind, std::string value, std::string caption, SymbolSize size) {
  IROp op;
  op.op = std::move(kind);
  op.value = std::move(value);
  op.caption = std::move(caption);
  op.size = std::string(Keyword(size));
  op.align = std::string(Keyword(Align::Center));
  return op;
}

// Preview lines come with their line endings; every trailing CR and LF goes, nothing else.
std::string_view StripLineEnding(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

// Paper defaults and bounds; the operations are decoded apart.
void NormalizePaper(PaperSettings& doc) {
  // The class is parsed first because the default width depends on it. The steps below build on
  // one another: width, then the size name if it is missing, then height and margin from the
  // class, and characters per line from the final width.
  doc.paper_class = ParseKeyword<PaperClass>(doc.paper_size);
  if (doc.paper_width_mm < 1) doc.paper_width_mm = DefaultWidth(doc.paper_class);
  if (doc.paper_width_mm > kMaxPaperWidthMM) doc.paper_width_mm = kMaxPaperWidthMM;
  // Without a size name the width decides: 100 mm gives Label4x6. A size that was sent is kept as
  // it is, even when the width beside it suggests another class.
  if (doc.paper_size.empty()) {
    doc.paper_class = ClassForWidth(doc.paper_width_mm);
    doc.paper_size = std::string(Keyword(doc.paper_class));
  }
  const bool label = doc.paper_class == PaperClass::Label4x6;
  // Only labels get a default height; for other classes the value stays as sent, including zero or
  // below.
  if (doc.paper_height_mm < 1 && label) doc.paper_height_mm = 152;
  // Zero means "default", so a margin of exactly 0 cannot be asked for.
  if (doc.margin_mm < 0) doc.margin_mm = 0;
  // The default depends on the class settled above: 3 mm on a label, 2 mm on other paper.
  if (doc.margin_mm == 0) doc.margin_mm = label ? 3 : 2;
  if (doc.margin_mm > 20) doc.margin_mm = 20;
  // Out-of-range sizes go back to 12 rather than to the nearest bound, so 30 becomes 12, not 24.
  if (doc.font_size_px < 8 || doc.font_size_px > 24) doc.font_size_px = 12;
  // Chosen by width, not by class: 58 mm gives 32 characters, 80 mm gives 48 and 102 mm gives 64.
  // A positive count from the document is kept with no upper bound.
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
}

// Moves the value and caption out of `op`, so it can be called only once per record; the alignment
// and size are parsed from strings that stay in place.
SymbolFields SymbolOf(IROp& op) {
  return {.value = std::move(op.value),
          .caption = std::move(op.caption),
          .size = ParseKeyword<SymbolSize>(op.size),
          .align = ParseKeyword<Align>(op.align)};
}

void SymbolToIROp(std::string_view name, const SymbolFields& s, IROp& out) {
  out.op = std::string(name);
  out.value = s.value;
  out.caption = s.caption;
  out.size = std::string(Keyword(s.size));
  out.align = std::string(Keyword(s.align));
}

// Names match exactly, as they always have; any other name is kept as unknown.
PrintOp DecodeOp(IROp&& op) {
  // The name is compared before anything is moved, and only the final unknown case moves it.
  // Fields that do not belong to the matched kind are dropped, such as an `align` sent with
  // "columns".
  if (op.op == "text") {
    return OpText{.text = std::move(op.text),
                  .align = ParseKeyword<Align>(op.align),
                  .scale = ParseKeyword<Scale>(op.scale),
                  .bold = op.bold,
                  .invert = op.invert,
                  .underline = op.underline,
                  .box = op.box};
  }
  if (op.op == "columns") {
    return OpColumns{.left = std::move(op.left),
                     .right = std::move(op.right),
                     .scale = ParseKeyword<Scale>(op.scale),
                     .bold = op.bold,
                     .invert = op.invert,
                     .underline = op.underline};
  }
  if (op.op == "divider") return OpDivider{.pattern = ParseKeyword<RulePattern>(op.pattern)};
  // The line count is passed on unchecked, so zero and negative values reach the typed record.
  if (op.op == "spacer") return OpSpacer{.lines = op.lines};
  if (op.op == "barcode") return OpBarcode{SymbolOf(op)};
  if (op.op == "qr") return OpQr{SymbolOf(op)};
  if (op.op == "image") {
    return OpImage{.url = std::move(op.url),
                   .align = ParseKeyword<Align>(op.align),
                   .max_width_pct = op.max_width_pct,
                   .max_height_px = op.max_height_px};
  }
  if (op.op == "feed_cut") return OpFeedCut{};
  // Only the name survives; the other fields of an unknown operation are lost, and ToIROp cannot
  // restore them.
  return OpUnknown{.name = std::move(op.op)};
}

}  // namespace

// True as soon as one operation in one copy would leave a mark; a document without copies gives
// false. Dividers count on their own, the others need non-blank content.
bool PrintsSomething(const NormalizedDocument& doc) {
  const auto draws = [](const PrintOp& op) {
    // The last lambda takes spacers, cuts and unknown operations, and would silently take a new
    // kind too. Barcode and QR need their own lambdas: one taking their shared base would lose to
    // the generic one, which matches the derived type exactly.
    return std::visit(
        Overloaded{
            [](const OpText& o) { return !text::IsBlank(o.text); },
            [](const OpColumns& o) { return !text::IsBlank(o.left) || !text::IsBlank(o.right); },
            [](const OpDivider&) { return true; },
            [](const OpBarcode& o) { return !text::IsBlank(o.value); },
            [](const OpQr& o) { return !text::IsBlank(o.value); },
            [](const OpImage& o) { return !text::IsBlank(o.url); },
            [](const auto&) { return false; },
        },
        op);
  };
  for (const PrintCopy& copy : doc.Copies()) {
    if (std::any_of(copy.ops.begin(), copy.ops.end(), draws)) return true;
  }
  return false;
}

bool IsRepeatedChar(std::string_view s, char c) {
  // The length check also keeps an empty string from passing the loop below as a match.
  if (s.size() < kMinRuleLength) return false;
  for (const char x : s)
    if (x != c) return false;
  return true;
}

NormalizedDocument Normalize(Document doc) {
  NormalizedDocument out;
  PaperSettings& paper = out.paper_;
  paper.version = doc.version;
  paper.paper_size = std::move(doc.paper_size);
  paper.paper_width_mm = doc.paper_width_mm;
  paper.paper_height_mm = doc.paper_height_mm;
  paper.margin_mm = doc.margin_mm;
  paper.font_size_px = doc.font_size_px;
  paper.chars_per_line = doc.chars_per_line;
  paper.locale = std::move(doc.locale);
  // Must come after all the settings are copied in, since it derives some of them from others.
  NormalizePaper(paper);
  out.copies_.reserve(doc.copies.size());
  for (IRCopy& copy : doc.copies) {
    PrintCopy& typed = out.copies_.emplace_back();
    typed.copy_index = copy.copy_index;
    typed.ops.reserve(copy.ops.size());
    for (IROp& op : copy.ops) typed.ops.push_back(DecodeOp(std::move(op)));
    // Freed as soon as decoded: `doc` may outlive the call (a parameter's lifetime ends with
    // the caller's full expression), and a large document must not be held twice meanwhile.
    std::vector<IROp>().swap(copy.ops);
  }
  // Swapping with an empty temporary gives the memory back, where clear() would keep the capacity.
  std::vector<IRCopy>().swap(doc.copies);
  return out;
}

// Copies everything, so the normalised document stays usable. The settings come out with their
// defaults already filled in, not as first received.
Document NormalizedDocument::ToDocument() const {
  Document doc;
  doc.version = paper_.version;
  doc.paper_size = paper_.paper_size;
  doc.paper_width_mm = paper_.paper_width_mm;
  doc.paper_height_mm = paper_.paper_height_mm;
  doc.margin_mm = paper_.margin_mm;
  doc.font_size_px = paper_.font_size_px;
  doc.chars_per_line = paper_.chars_per_line;
  doc.locale = paper_.locale;
  doc.copies.reserve(copies_.size());
  for (const PrintCopy& copy : copies_) {
    IRCopy& json_copy = doc.copies.emplace_back();
    json_copy.copy_index = copy.copy_index;
    json_copy.ops.reserve(copy.ops.size());
    for (const PrintOp& op : copy.ops) json_copy.ops.push_back(ToIROp(op));
  }
  return doc;
}

// There is no catch-all lambda here, so a new operation kind fails to compile until it is given a
// case. Fields outside the kind keep their zero values, which the JSON field list omits.
IROp ToIROp(const PrintOp& op) {
  IROp out;
  std::visit(Overloaded{
                 [&](const OpText& t) {
                   out.op = "text";
                   out.text = t.text;
                   out.align = std::string(Keyword(t.align));
                   out.scale = std::string(Keyword(t.scale));
                   out.bold = t.bold;
                   out.invert = t.invert;
                   out.underline = t.underline;
                   out.box = t.box;
                 },
                 [&](const OpColumns& c) {
                   out.op = "columns";
                   out.left = c.left;
                   out.right = c.right;
                   out.scale = std::string(Keyword(c.scale));
                   out.bold = c.bold;
                   out.invert = c.invert;
                   out.underline = c.underline;
                 },
                 [&](const OpDivider& d) {
                   out.op = "divider";
                   out.pattern = std::string(Keyword(d.pattern));
                 },
                 [&](const OpSpacer& s) {
                   out.op = "spacer";
                   out.lines = s.lines;
                 },
                 [&](const OpBarcode& b) { SymbolToIROp("barcode", b, out); },
                 [&](const OpQr& q) { SymbolToIROp("qr", q, out); },
                 [&](const OpImage& i) {
                   out.op = "image";
                   out.url = i.url;
                   out.align = std::string(Keyword(i.align));
                   out.max_width_pct = i.max_width_pct;
                   out.max_height_px = i.max_height_px;
                 },
                 [&](const OpFeedCut&) { out.op = "feed_cut"; },
                 [&](const OpUnknown& u) { out.op = u.name; },
             },
             op);
  return out;
}

NormalizedDocument BuildFallbackDocument(const std::vector<std::string>& lines,
                                         std::string_view paper_size, std::int64_t paper_width_mm,
                                         std::string_view locale) {
  std::vector<IROp> ops;
  for (const std::string& raw : lines) {
    const std::string_view line = StripLineEnding(raw);
    // Classification uses the trimmed text: "  ------  " followed by CR LF has the key "------"
    // and becomes a dashed divider.
    const std::string_view key = text::TrimSpace(line);
    if (key == kCutMarker) continue;
    if (key.empty()) {
      ops.push_back(MakeSpacer());
    } else if (IsRepeatedChar(key, '-')) {
      ops.push_back(MakeDivider(RulePattern::Dashed));
    } else if (IsRepeatedChar(key, '=')) {
      ops.push_back(MakeDivider(RulePattern::Double));
    } else {
      // The untrimmed text, so indented preview lines stay indented.
      ops.push_back(MakeText(std::string(line), Align::Left, Scale::Normal));
    }
  }
  // Reached when there were no lines or only cut markers. Blank lines count as spacers, so a
  // preview made only of them gets no title.
  if (ops.empty()) {
    IROp title = MakeText("Tarnwick Order", Align::Center, Scale::DoubleHeight);
    title.bold = true;
    ops.push_back(std::move(title));
  }
  // Height, margin, font size and characters per line stay zero, which tells Normalize to fill
  // them in; an empty `paper_size` or a zero width is settled there too.
  Document doc;
  doc.version = 1;
  doc.paper_size = std::string(paper_size);
  doc.paper_width_mm = paper_width_mm;
  doc.locale = std::string(locale);
  doc.copies.push_back(IRCopy{.copy_index = 1, .ops = std::move(ops)});
  return Normalize(std::move(doc));
}

NormalizedDocument BuildLocalTestDocument(std::string_view printer_name,
                                          std::string_view agent_uid) {
  const std::string printer =
      text::IsBlank(printer_name) ? "Windows Driver Printer" : std::string(printer_name);

  IROp heading = MakeText("PACKING SLIP · TEST", Align::Center, Scale::Double);
  heading.bold = true;
  heading.invert = true;
  IROp mode = MakeText("Tarnwick Windows Driver (GDI) Mode", Align::Center, Scale::Normal);
  mode.bold = true;
  IROp grind = MakeText("    Grind: Espresso · Roast: Medium", Align::Left, Scale::Normal);
  IROp note_title = MakeText(" CUSTOMER NOTE ", Align::Left, Scale::Normal);
  note_title.bold = true;
  note_title.invert = true;
  IROp note = MakeText("Fragile item — please pack with bubble wrap & leave at front porch.",
                       Align::Left, Scale::Normal);
  note.bold = true;

  // The named operations are moved into this list and must not be used afterwards; their order
  // here is the order on the slip.
  std::vector<IROp> ops = {
      std::move(heading),
      MakeSpacer(),
      std::move(mode),
      MakeText("4x6 Rollo / Munbyn / Zebra / A4 Ready", Align::Center, Scale::Normal),
      MakeDivider(RulePattern::Double),
      MakeColumns("Printer:", printer, true),
      MakeColumns("Agent UID:", std::string(agent_uid), false),
      MakeColumns("Unicode:", "EUR € · Café · 中文 · 日本語", false),
      MakeDivider(RulePattern::Dashed),
      MakeColumns("QTY  ITEM", "SKU", true),
      MakeDivider(RulePattern::Dashed),
      MakeColumns("[ ] 2x Artisan Coffee Beans (500g)", "COF-500", true),
      std::move(grind),
      MakeColumns("[ ] 1x Ceramic Pour-Over Dripper", "DRP-01", true),
      MakeDivider(RulePattern::Dashed),
      std::move(note_title),
      std::move(note),
      MakeDivider(RulePattern::Double),
      MakeSymbol("barcode", "TK-1024", "ORDER #TK-1024", SymbolSize::Medium),
      MakeSpacer(),
      MakeSymbol("qr", std::string(kVendorURL), "Tarnwick for WooCommerce", SymbolSize::Small),
  };

  // These settings already lie within the bounds NormalizePaper applies, so the numbers pass
  // through unchanged.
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
