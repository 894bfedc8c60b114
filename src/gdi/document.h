// The print IR: a receipt or label as paper settings plus, per copy, a flat list of operations.
// Sizes are in millimetres; the planner turns them into dots. Normalisation fills defaults and
// clamps values and is idempotent, so every consumer applies it again.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/json.h"

namespace tarnwick::gdi {

struct IROp {
  std::string Op;
  std::string Text;
  std::string Left;
  std::string Right;
  std::string Align;
  std::string Scale;
  bool Bold = false;
  bool Invert = false;
  bool Underline = false;
  bool Box = false;
  std::string Pattern;
  std::int64_t Lines = 0;
  std::string Value;
  std::string Caption;
  std::string Size;
  std::string URL;
  std::int64_t MaxWidthPct = 0;
  std::int64_t MaxHeightPx = 0;

  bool operator==(const IROp&) const = default;
};

struct IRCopy {
  std::int64_t CopyIndex = 0;
  std::vector<IROp> Ops;

  bool operator==(const IRCopy&) const = default;
};

struct Document {
  std::int64_t Version = 0;
  std::string PaperSize;
  std::int64_t PaperWidthMM = 0;
  std::int64_t PaperHeightMM = 0;
  std::int64_t MarginMM = 0;
  std::int64_t FontSizePx = 0;
  std::int64_t CharsPerLine = 0;
  std::string Locale;
  std::vector<IRCopy> Copies;

  bool operator==(const Document&) const = default;
};

inline constexpr auto jsonFields(std::type_identity<IROp>) {
  using json::field;
  constexpr auto z = json::Omit::WhenZero;
  return std::tuple{field("op", &IROp::Op),
                    field("text", &IROp::Text, z),
                    field("left", &IROp::Left, z),
                    field("right", &IROp::Right, z),
                    field("align", &IROp::Align, z),
                    field("scale", &IROp::Scale, z),
                    field("bold", &IROp::Bold, z),
                    field("invert", &IROp::Invert, z),
                    field("underline", &IROp::Underline, z),
                    field("box", &IROp::Box, z),
                    field("pattern", &IROp::Pattern, z),
                    field("lines", &IROp::Lines, z),
                    field("value", &IROp::Value, z),
                    field("caption", &IROp::Caption, z),
                    field("size", &IROp::Size, z),
                    field("url", &IROp::URL, z),
                    field("max_width_pct", &IROp::MaxWidthPct, z),
                    field("max_height_px", &IROp::MaxHeightPx, z)};
}

inline constexpr auto jsonFields(std::type_identity<IRCopy>) {
  using json::field;
  return std::tuple{field("copy_index", &IRCopy::CopyIndex), field("ops", &IRCopy::Ops)};
}

inline constexpr auto jsonFields(std::type_identity<Document>) {
  using json::field;
  return std::tuple{field("version", &Document::Version),
                    field("paper_size", &Document::PaperSize),
                    field("paper_width_mm", &Document::PaperWidthMM),
                    field("paper_height_mm", &Document::PaperHeightMM),
                    field("margin_mm", &Document::MarginMM),
                    field("font_size_px", &Document::FontSizePx),
                    field("chars_per_line", &Document::CharsPerLine),
                    field("locale", &Document::Locale),
                    field("copies", &Document::Copies)};
}

// The vendor's web address printed as the QR code of the built-in test document.
inline constexpr std::string_view kVendorURL = "https://tarnwick.app";

// Paper wider than this is cut to it: wider still would only make line wrapping slower (its cost
// grows with the characters a line holds), and no receipt, label or sheet comes near 1 m.
inline constexpr std::int64_t kMaxPaperWidthMM = 1000;

// Returns a copy with defaults filled and values clamped; never fails.
Document Normalize(Document doc);

// Normalize of the paper settings alone: the result has no copies, so large documents are not
// copied to read their geometry.
Document NormalizePaper(const Document& doc);

// A normalised document printing plain preview lines (dividers and spacers recognised).
Document BuildFallbackDocument(const std::vector<std::string>& lines, std::string_view paper_size,
                               std::int64_t paper_width_mm, std::string_view locale);

// True when `s` holds at least six characters, every one equal to `c` (a ruled preview line).
bool isRepeatedChar(std::string_view s, char c);

// The normalised built-in driver test document (a 4x6in packing slip).
Document BuildLocalTestDocument(std::string_view printer_name, std::string_view agent_uid);

}  // namespace tarnwick::gdi
