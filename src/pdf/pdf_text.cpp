// PDF 1.4, 7.3.4.2 (literal strings) and Annex D (WinAnsiEncoding).
#include "pdf/pdf_text.h"

#include "base/utf8.h"

namespace tarnwick::pdf {
namespace {

constexpr char kUnmapped = '?';

// Printable ASCII and 0xA0 to 0xFF have the same code in WinAnsi as in Unicode, so they pass as
// they are. Controls, DEL and 0x80 to 0x9F reach the default, which keeps line breaks out of the
// string.
char WinAnsiByte(char32_t rune) {
  if (rune >= 0x20 && rune <= 0x7E) return static_cast<char>(rune);
  if (rune >= 0xA0 && rune <= 0xFF) return static_cast<char>(rune);
  switch (rune) {
    case 0x20AC:
      return '\x80';  // euro sign
    case 0x2013:
      return '\x96';  // en dash
    case 0x2014:
      return '\x97';  // em dash
    case 0x2018:
    case 0x2019:
      return '\'';  // curly single quotes print straight
    case 0x201C:
    case 0x201D:
      return '"';  // curly double quotes print straight
    default:
      return kUnmapped;
  }
}

}  // namespace

void AppendPdfWinAnsi(fmt::memory_buffer& out, std::string_view text) {
  static constexpr char kOctal[] = "01234567";
  std::size_t pos = 0;
  while (pos < text.size()) {
    // Next advances pos, the loop's sole step. The unsigned cast keeps bytes from 0x80 up positive
    // for the range test and the shifts.
    const auto byte = static_cast<unsigned char>(WinAnsiByte(utf8::Next(text, pos)));
    if (byte == '(' || byte == ')' || byte == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(byte));
    } else if (byte < 0x20 || byte > 0x7E) {
      // Three digits, so a following digit stays text: the euro, 0x80, gives 2, 0, 0.
      out.push_back('\\');
      out.push_back(kOctal[(byte >> 6) & 7]);
      out.push_back(kOctal[(byte >> 3) & 7]);
      out.push_back(kOctal[byte & 7]);
    } else {
      out.push_back(static_cast<char>(byte));
    }
  }
}

std::string EncodePdfWinAnsi(std::string_view text) {
  fmt::memory_buffer out;
  AppendPdfWinAnsi(out, text);
  return fmt::to_string(out);
}

}  // namespace tarnwick::pdf
