#include "layout/wrap.h"

#include <algorithm>
#include <limits>

#include "base/text.h"
#include "base/utf8.h"
#include "layout/saturating.h"

namespace tarnwick::layout {
namespace {

constexpr char kSpace =
    ' ';  // only U+0020 breaks lines; other white space is an ordinary character

std::string_view TrimTrailingSpaces(std::string_view s) {
  while (!s.empty() && s.back() == kSpace) s.remove_suffix(1);
  return s;
}

std::string_view TrimLeadingSpaces(std::string_view s) {
  while (!s.empty() && s.front() == kSpace) s.remove_prefix(1);
  return s;
}

// Breaks one paragraph that is wider than `max_width`, appending its lines to `out`.
void BreakParagraph(std::string_view para, std::int64_t max_width, const FontSpec& font,
                    const TextMeasurer& measurer, std::vector<std::string>& out) {
  std::string line;
  std::size_t last_space = std::string::npos;
  std::size_t pos = 0;
  while (pos < para.size()) {
    const std::size_t start = pos;
    utf8::Next(para, pos);
    // Invalid bytes are carried over as they are; the measurer reads them as U+FFFD.
    const std::string_view cp = para.substr(start, pos - start);
    const bool is_space = cp.size() == 1 && cp[0] == kSpace;

    const std::size_t before = line.size();
    line.append(cp);  // the candidate
    const bool overflow = before > 0 && measurer.MeasureWidth(line, font) > max_width;
    if (!overflow) {
      if (before == 0 && is_space) {
        line.clear();  // no line of a broken paragraph starts with a space
      } else if (is_space) {
        last_space = before;
      }
      continue;
    }
    line.resize(before);
    if (is_space) {
      out.emplace_back(TrimTrailingSpaces(line));
      line.clear();
      last_space = std::string::npos;
    } else if (last_space == std::string::npos) {
      out.push_back(std::move(line));
      line.assign(cp);
    } else {
      const std::string_view held = line;
      out.emplace_back(TrimTrailingSpaces(held.substr(0, last_space)));
      std::string rest(TrimLeadingSpaces(held.substr(last_space + 1)));
      // After a narrow first word, the word that follows it can be too wide with this code point
      // too; it then keeps a line of its own, as a word without a space before it would.
      if (!rest.empty() && measurer.MeasureWidth(rest + std::string(cp), font) > max_width) {
        out.push_back(std::move(rest));
        rest.clear();
      }
      rest.append(cp);
      line = std::move(rest);
      last_space = std::string::npos;
    }
  }
  if (!text::IsBlank(line)) out.emplace_back(TrimTrailingSpaces(line));
}

}  // namespace

std::int64_t WrapMeasureSteps(std::string_view text, std::int64_t max_width, const FontSpec& font,
                              const TextMeasurer& measurer) {
  if (max_width < 1) return 0;
  // A hundred spaces measure the narrowest glyph in hundredths of a dot, rounding aside.
  const std::int64_t glyph =
      std::max<std::int64_t>(1, measurer.MeasureWidth(std::string(100, kSpace), font));
  const std::int64_t per_line = MulSat(max_width, 100) / glyph + 1;
  std::int64_t steps = 0;
  std::size_t begin = 0;
  while (begin <= text.size()) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view para = text.substr(begin, end - begin);
    begin = end + 1;
    const auto n = static_cast<std::int64_t>(para.size());
    steps = AddSat(steps, n);
    if (measurer.MeasureWidth(para, font) > max_width) {
      steps = AddSat(steps, MulSat(n, std::min(n, per_line)));
    }
  }
  return steps;
}

std::vector<std::string> WrapByPixelWidth(std::string_view text, std::int64_t max_width,
                                          const FontSpec& font, const TextMeasurer& measurer) {
  std::vector<std::string> lines;
  if (max_width < 1) {
    lines.emplace_back(text);
    return lines;
  }
  std::size_t begin = 0;
  while (begin <= text.size()) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view para = text::TrimRight(text.substr(begin, end - begin), "\r");
    begin = end + 1;
    if (text::IsBlank(para)) continue;
    if (measurer.MeasureWidth(para, font) <= max_width) {
      lines.emplace_back(para);
    } else {
      BreakParagraph(para, max_width, font, measurer, lines);
    }
  }
  return lines;
}

}  // namespace tarnwick::layout
