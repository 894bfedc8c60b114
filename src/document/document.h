// The print IR: a receipt or label as paper settings plus, per copy, a flat list of operations.
// Sizes are in millimetres; the planner turns them into dots. `Document` is the form decoded from
// JSON; Normalize turns it, once per job, into a NormalizedDocument with defaults filled, values
// clamped and each operation decoded into a typed record. Layout and rendering take only the
// normalised form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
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

// The keywords of the print IR, decoded once by Normalize. Matching is exact and case-sensitive;
// an absent or unknown keyword takes the first enumerator, the documented default.
enum class Align { Left, Center, Right };
enum class Scale { Normal, DoubleHeight, DoubleWidth, Double };  // "1x1", "1x2", "2x1", "2x2"
enum class SymbolSize { Medium, Small, Large };                  // "md", "sm", "lg"
enum class RulePattern { Dashed, Solid, Double, Stars };
// "80mm", "58mm", "4x6in", "a4"; another paper name keeps its name and is laid out as 80 mm.
enum class PaperClass { Roll80, Roll58, Label4x6, A4 };

// Each keyword's spelling, in the order of its enumerators.
template <class E>
struct Keywords;
template <>
struct Keywords<Align> {
  static constexpr std::string_view kNames[] = {"left", "center", "right"};
};
template <>
struct Keywords<Scale> {
  static constexpr std::string_view kNames[] = {"1x1", "1x2", "2x1", "2x2"};
};
template <>
struct Keywords<SymbolSize> {
  static constexpr std::string_view kNames[] = {"md", "sm", "lg"};
};
template <>
struct Keywords<RulePattern> {
  static constexpr std::string_view kNames[] = {"dashed", "solid", "double", "stars"};
};
template <>
struct Keywords<PaperClass> {
  static constexpr std::string_view kNames[] = {"80mm", "58mm", "4x6in", "a4"};
};

template <class E>
constexpr E ParseKeyword(std::string_view word) {
  const auto& names = Keywords<E>::kNames;
  for (std::size_t i = 0; i < std::size(names); ++i) {
    if (names[i] == word) return static_cast<E>(i);
  }
  return E{};
}

template <class E>
constexpr std::string_view Keyword(E value) {
  return Keywords<E>::kNames[static_cast<std::size_t>(value)];
}

// The operations, each with the fields its placement reads, keywords decoded; other values are
// kept as the store sent them, and placement applies its own bounds.
struct OpText {
  std::string text;
  Align align = Align::Left;
  Scale scale = Scale::Normal;
  bool bold = false;
  bool invert = false;
  bool underline = false;
  bool box = false;
  bool operator==(const OpText&) const = default;
};
struct OpColumns {
  std::string left;
  std::string right;
  Scale scale = Scale::Normal;
  bool bold = false;
  bool invert = false;
  bool underline = false;
  bool operator==(const OpColumns&) const = default;
};
struct OpDivider {
  RulePattern pattern = RulePattern::Dashed;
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
  SymbolSize size = SymbolSize::Medium;
  Align align = Align::Left;
  bool operator==(const SymbolFields&) const = default;
};
struct OpBarcode : SymbolFields {};
struct OpQr : SymbolFields {};
struct OpImage {
  std::string url;
  Align align = Align::Left;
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
  std::string paper_size;  // the name as sent (or derived from the width), shown in activities
  PaperClass paper_class = PaperClass::Roll80;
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

// Whether the document draws anything: an operation with text, a rule, a symbol value or a
// picture URL (spacers, cuts and unknown operations alone print a blank ticket).
bool PrintsSomething(const NormalizedDocument& doc);

// True when `s` holds at least six characters, every one equal to `c` (a ruled preview line).
bool IsRepeatedChar(std::string_view s, char c);

// The normalised built-in driver test document (a 4x6in packing slip).
NormalizedDocument BuildLocalTestDocument(std::string_view printer_name,
                                          std::string_view agent_uid);

}  // namespace tarnwick::document
