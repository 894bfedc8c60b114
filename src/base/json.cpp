#include "base/json.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "base/utf8.h"

namespace tarnwick::json {
namespace {

// Deeper documents than any record of ours are refused before nlohmann (whose copy and compare
// are recursive) sees them.
constexpr int kMaxDepth = 1000;
// An integer of fewer digits than this is below the largest double, whatever its digits.
constexpr int kSafeDigits = 309;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

struct Scan {
  bool too_deep = false;
  // The text may hold what nlohmann refuses although it is valid JSON: an escape of a surrogate
  // (possibly unpaired) or a number that may exceed a double. Rare, so only then is it looked at
  // closely.
  bool suspect = false;
};

Scan ScanText(std::string_view text) {
  Scan result;
  int depth = 0;
  int digits = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        if (i + 2 < text.size() && text[i + 1] == 'u' && (text[i + 2] | 0x20) == 'd')
          result.suspect = true;
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (IsDigit(c)) {
      if (++digits >= kSafeDigits) result.suspect = true;
      continue;
    }
    if ((c == 'e' || c == 'E') && digits > 0) result.suspect = true;
    digits = 0;
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxDepth) {
        result.too_deep = true;
        return result;
      }
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return result;
}

// A number that no double holds, by its place among the text's numbers (counting from 0).
struct Overflow {
  std::size_t ordinal;
  std::string_view token;
};

// Text in which nlohmann accepts every valid JSON text, and the numbers it had to blank out.
struct Rewrite {
  std::string text;
  std::vector<Overflow> overflows;
};

int HexValue(char c) {
  if (IsDigit(c)) return c - '0';
  c = static_cast<char>(c | 0x20);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The code unit of a \uXXXX escape starting at `pos`, or -1 when there is none.
long EscapedUnit(std::string_view text, std::size_t pos) {
  if (pos + 6 > text.size() || text[pos] != '\\' || text[pos + 1] != 'u') return -1;
  long unit = 0;
  for (std::size_t k = pos + 2; k < pos + 6; ++k) {
    const int h = HexValue(text[k]);
    if (h < 0) return -1;
    unit = unit * 16 + h;
  }
  return unit;
}

// Whether the token is one whole JSON number.
bool IsJsonNumber(std::string_view t) {
  std::size_t i = 0;
  const auto digits = [&] {
    const std::size_t from = i;
    while (i < t.size() && IsDigit(t[i])) ++i;
    return i > from;
  };
  if (i < t.size() && t[i] == '-') ++i;
  if (i < t.size() && t[i] == '0') {
    ++i;
  } else if (!digits()) {
    return false;
  }
  if (i < t.size() && t[i] == '.') {
    ++i;
    if (!digits()) return false;
  }
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    if (!digits()) return false;
  }
  return i == t.size();
}

// Whether nlohmann, which reads numbers with strtod, would find the number infinite.
bool OverflowsDouble(std::string_view token) {
  const bool has_exponent = token.find_first_of("eE") != std::string_view::npos;
  const std::size_t integer_part = std::min(token.find('.'), token.size());
  if (!has_exponent && integer_part < static_cast<std::size_t>(kSafeDigits)) return false;
  const std::string copy(token);
  return !std::isfinite(std::strtod(copy.c_str(), nullptr));
}

// Lone surrogate escapes become \uFFFD (an escaped pair stays), and each number too large for a
// double becomes a 0 padded with blanks, so positions in error messages stay those of the input.
// Everything else, invalid JSON included, is left for nlohmann to judge.
Rewrite RewriteText(std::string_view in) {
  Rewrite out{std::string(in), {}};
  std::string& text = out.text;
  std::size_t ordinal = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '"') {
        in_string = false;
      } else if (c == '\\') {
        const long unit = EscapedUnit(text, i);
        if (unit >= 0xD800 && unit <= 0xDBFF) {
          const long low = EscapedUnit(text, i + 6);
          if (low >= 0xDC00 && low <= 0xDFFF) {
            i += 11;
            continue;
          }
        }
        if (unit >= 0xD800 && unit <= 0xDFFF) text.replace(i + 2, 4, "FFFD");
        i += unit >= 0 ? 5 : 1;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '-' || IsDigit(c)) {
      const std::size_t end = text.find_first_not_of("0123456789+-.eE", i);
      const std::size_t len = (end == std::string::npos ? text.size() : end) - i;
      const std::string_view token = in.substr(i, len);
      if (IsJsonNumber(token) && OverflowsDouble(token)) {
        out.overflows.push_back({ordinal, token});
        text.replace(i, len, len, ' ');
        text[i] = '0';
      }
      ++ordinal;
      i += len - 1;
    }
  }
  return out;
}

// Parses a rewritten text and puts a marker in place of each blanked-out number: a binary value,
// which no JSON text yields, holding the number's text for error messages.
Value ParseMarked(const Rewrite& fixed, bool whole) {
  std::size_t seen = 0;
  std::size_t next = 0;
  const Value::parser_callback_t mark = [&](int, Value::parse_event_t event, Value& parsed) {
    if (event != Value::parse_event_t::value || !parsed.is_number()) return true;
    if (next < fixed.overflows.size() && fixed.overflows[next].ordinal == seen) {
      const std::string_view token = fixed.overflows[next++].token;
      parsed = Value::binary(Value::binary_t::container_type(token.begin(), token.end()));
    }
    ++seen;
    return true;
  };
  Value value;
  // Value::parse takes a callback but always demands the whole text; the SAX entry with the same
  // DOM builder can also stop after the first value, as request bodies need.
  nlohmann::detail::json_sax_dom_callback_parser<Value> sax(value, mark, true);
  Value::sax_parse(fixed.text.begin(), fixed.text.end(), &sax, Value::input_format_t::json, whole);
  return value;
}

// nlohmann's messages start with "[json.exception.parse_error.101] "; the rest is the useful part.
std::string ParseMessage(const std::exception& e) {
  std::string_view what = e.what();
  if (what.starts_with("[json.exception.")) {
    if (const auto close = what.find("] "); close != std::string_view::npos)
      what.remove_prefix(close + 2);
  }
  return std::string(what);
}

Value ParseText(std::string_view text, bool whole) {
  if (whole) return Value::parse(text.begin(), text.end());
  std::istringstream in{std::string(text)};
  Value value;
  in >> value;
  return value;
}

Result<Value> Parse(std::string_view raw, bool whole) {
  // Valid input (the usual case) is parsed in place; only broken UTF-8 pays for a repaired copy.
  std::string repaired;
  std::string_view text = raw;
  if (!utf8::IsValid(raw)) {
    repaired = utf8::Repair(raw);
    text = repaired;
  }
  const Scan found = ScanText(text);
  if (found.too_deep) return Fail(ErrorKind::Parse, "json: exceeded max depth");
  try {
    if (found.suspect) {
      const Rewrite fixed = RewriteText(text);
      if (!fixed.overflows.empty()) return ParseMarked(fixed, whole);
      return ParseText(fixed.text, whole);
    }
    return ParseText(text, whole);
  } catch (const std::exception& e) {
    return Fail(ErrorKind::Parse, ParseMessage(e));
  }
}

}  // namespace

Result<Value> Parse(std::string_view text) { return Parse(text, true); }

Result<Value> ParseFirst(std::string_view text) { return Parse(text, false); }

std::string Dump(const Value& value, Indent indent) {
  const std::string raw = value.dump(indent == Indent::TwoSpaces ? 2 : -1, ' ', false,
                                     nlohmann::detail::error_handler_t::replace);
  // <, > and & only occur inside strings, so replacing them anywhere keeps the text valid JSON
  // that is safe to embed in HTML.
  std::string out;
  out.reserve(raw.size() + raw.size() / 16);
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c == '<') {
      out += "\\u003c";
    } else if (c == '>') {
      out += "\\u003e";
    } else if (c == '&') {
      out += "\\u0026";
    } else if (c == '\xE2' && i + 2 < raw.size() && raw[i + 1] == '\x80' &&
               (raw[i + 2] == '\xA8' || raw[i + 2] == '\xA9')) {
      out += raw[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

namespace detail {

std::string_view TypeName(const Value& v) {
  switch (v.type()) {
    case Value::value_t::null:
      return "null";
    case Value::value_t::object:
      return "object";
    case Value::value_t::array:
      return "array";
    case Value::value_t::string:
      return "string";
    case Value::value_t::boolean:
      return "boolean";
    case Value::value_t::number_integer:
    case Value::value_t::number_unsigned:
      return "integer";
    case Value::value_t::number_float:
    case Value::value_t::binary:
      return "number";  // a number too large for a double
    default:
      return "value";
  }
}

bool KeyMatches(std::string_view key, std::string_view name) {
  if (key.size() != name.size()) return false;
  for (std::size_t i = 0; i < key.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(key[i]) != lower(name[i])) return false;
  }
  return true;
}

Error WrongType(std::string_view key, std::string_view want, const Value& got) {
  std::string got_text(TypeName(got));
  if (got.is_number()) got_text += " " + got.dump();
  if (got.is_binary())
    got_text += " " + std::string(got.get_binary().begin(), got.get_binary().end());
  if (key.empty()) {
    return Error{"json: cannot decode " + got_text + " as " + std::string(want), ErrorKind::Parse};
  }
  return Error{"json: cannot decode " + got_text + " into field \"" + std::string(key) +
                   "\" of type " + std::string(want),
               ErrorKind::Parse};
}

}  // namespace detail
}  // namespace tarnwick::json
