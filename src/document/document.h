// The print IR: a receipt or label as paper settings plus, per copy, a flat list of operations.
// Sizes are in millimetres; the planner turns them into dots. `Document` is the form decoded from
// JSON; Normalize turns it, once per job, into a NormalizedDocument with defaults filled, values
// clamped and each operation decoded into a typed record. Layout and rendering take only the
// normalised form.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "base/json.h"

namespace tarnwick::document {

struct IROp {
  std::string op;
  std::string text;
  std::string left;
  std::string right;
  std::string align;
  std::string scale;
  bool bold = false;
  bool invert = false;
  bool underline = false;
  bool box = false;
  std::string pattern;
  std::int64_t lines = 0;
  std::string value;
  std::string caption;
  std::string size;
  std::string url;
  std::int64_t max_width_pct = 0;
  std::int64_t max_height_px = 0;

  bool operator==(const IROp&) const = default;
};

struct IRCopy {
  std::int64_t copy_index = 0;
  std::vector<IROp> ops;

  bool operator==(const IRCopy&) const = default;
};

struct Document {
  std::int64_t version = 0;
  std::string paper_size;
  std::int64_t paper_width_mm = 0;
  std::int64_t paper_height_mm = 0;
  std::int64_t margin_mm = 0;
  std::int64_t font_size_px = 0;
  std::int64_t chars_per_line = 0;
  std::string locale;
  std::vector<IRCopy> copies;

  bool operator==(const Document&) const = default;
};

inline constexpr auto JsonFields(std::type_identity<IROp>) {
  using json::Member;
  constexpr auto kZ = json::Omit::WhenZero;
  return std::tuple{Member("op", &IROp::op),
                    Member("text", &IROp::text, kZ),
                    Member("left", &IROp::left, kZ),
                    Member("right", &IROp::right, kZ),
                    Member("align", &IROp::align, kZ),
                    Member("scale", &IROp::scale, kZ),
                    Member("bold", &IROp::bold, kZ),
                    Member("invert", &IROp::invert, kZ),
                    Member("underline", &IROp::underline, kZ),
                    Member("box", &IROp::box, kZ),
                    Member("pattern", &IROp::pattern, kZ),
                    Member("lines", &IROp::lines, kZ),
                    Member("value", &IROp::value, kZ),
                    Member("caption", &IROp::caption, kZ),
                    Member("size", &IROp::size, kZ),
                    Member("url", &IROp::url, kZ),
                    Member("max_width_pct", &IROp::max_width_pct, kZ),
                    Member("max_height_px", &IROp::max_height_px, kZ)};
}

inline constexpr auto JsonFields(std::type_identity<IRCopy>) {
  using json::Member;
  return std::tuple{Member("copy_index", &IRCopy::copy_index), Member("ops", &IRCopy::ops)};
}

inline constexpr auto JsonFields(std::type_identity<Document>) {
  using json::Member;
  return std::tuple{Member("version", &Document::version),
                    Member("paper_size", &Document::paper_size),
                    Member("paper_width_mm", &Document::paper_width_mm),
                    Member("paper_height_mm", &Document::paper_height_mm),
                    Member("margin_mm", &Document::margin_mm),
                    Member("font_size_px", &Document::font_size_px),
                    Member("chars_per_line", &Document::chars_per_line),
                    Member("locale", &Document::locale),
                    Member("copies", &Document::copies)};
}

// The vendor's web address printed as the QR code of the built-in test document.
inline constexpr std::string_view kVendorURL = "https://tarnwick.app";

// Paper wider than this is cut to it: wider still would only make line wrapping slower (its cost
// grows with the characters a line holds), and no receipt, label or sheet comes near 1 m.
inline constexpr std::int64_t kMaxPaperWidthMM = 1000;

// The operations, each with the fields its placement reads. Values are kept as the store sent
// them; placement applies its own defaults and bounds.
struct OpText {
  std::string text;
  std::string align;
  std::string scale;
  bool bold = false;
  bool invert = false;
  bool underline = false;
  bool box = false;
  bool operator==(const OpText&) const = default;
};
struct OpColumns {
  std::string left;
  std::string right;
  std::string scale;
  bool bold = false;
  bool invert = false;
  bool underline = false;
  bool operator==(const OpColumns&) const = default;
};
struct OpDivider {
  std::string pattern;
  bool operator==(const OpDivider&) const = default;
};
struct OpSpacer {
  std::int64_t lines = 0;
  bool operator==(const OpSpacer&) const = default;
};
// "barcode" (Code 128) and "qr" share their fields.
struct SymbolFields {
  std::string value;
  std::string caption;
  std::string size;
  std::string align;
  bool operator==(const SymbolFields&) const = default;
};
struct OpBarcode : SymbolFields {};
struct OpQr : SymbolFields {};
struct OpImage {
  std::string url;
  std::string align;
  std::int64_t max_width_pct = 0;
  std::int64_t max_height_px = 0;
  bool operator==(const OpImage&) const = default;
};
struct OpFeedCut {
  bool operator==(const OpFeedCut&) const = default;
};
// An operation this agent does not know; it takes no room on a page.
struct OpUnknown {
  std::string name;
  bool operator==(const OpUnknown&) const = default;
};

// std::visit over PrintOp with one lambda per kind.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

using PrintOp = std::variant<OpText, OpColumns, OpDivider, OpSpacer, OpBarcode, OpQr, OpImage,
                             OpFeedCut, OpUnknown>;

// The JSON record of an operation (its name and the fields of its kind).
IROp ToIROp(const PrintOp& op);

// The settings of a document without its copies; normalised inside a NormalizedDocument.
struct PaperSettings {
  std::int64_t version = 0;
  std::string paper_size;
  std::int64_t paper_width_mm = 0;
  std::int64_t paper_height_mm = 0;
  std::int64_t margin_mm = 0;
  std::int64_t font_size_px = 0;
  std::int64_t chars_per_line = 0;
  std::string locale;

  bool operator==(const PaperSettings&) const = default;
};

struct PrintCopy {
  std::int64_t copy_index = 0;  // as sent; the planner numbers copies below 1 by position
  std::vector<PrintOp> ops;

  bool operator==(const PrintCopy&) const = default;
};

class NormalizedDocument;

// Fills defaults, clamps values and decodes every operation; never fails.
NormalizedDocument Normalize(Document doc);

// A document as layout and rendering take it: only Normalize and the builders below make one.
class NormalizedDocument {
 public:
  const PaperSettings& Paper() const { return paper_; }
  const std::vector<PrintCopy>& Copies() const { return copies_; }
  // The JSON form: normalising it again gives an equal document.
  Document ToDocument() const;

  bool operator==(const NormalizedDocument&) const = default;

 private:
  NormalizedDocument() = default;
  friend NormalizedDocument Normalize(Document doc);

  PaperSettings paper_;
  std::vector<PrintCopy> copies_;
};

// A normalised document printing plain preview lines (dividers and spacers recognised).
NormalizedDocument BuildFallbackDocument(const std::vector<std::string>& lines,
                                         std::string_view paper_size, std::int64_t paper_width_mm,
                                         std::string_view locale);

// True when `s` holds at least six characters, every one equal to `c` (a ruled preview line).
bool IsRepeatedChar(std::string_view s, char c);

// The normalised built-in driver test document (a 4x6in packing slip).
NormalizedDocument BuildLocalTestDocument(std::string_view printer_name,
                                          std::string_view agent_uid);

}  // namespace tarnwick::document
