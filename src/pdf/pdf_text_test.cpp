/*
 * Checks the text encoder from outside, comparing exact escaped output for a table of inputs and
 * then feeding it all 256 byte values to see that the result stays printable ASCII.
 */
#include "pdf/pdf_text.h"

#include <gtest/gtest.h>

namespace tarnwick::pdf {
namespace {

TEST(EncodePDFWinAnsi, MapsAndEscapesEachCharacter) {
  struct Case {
    const char* name;
    std::string_view in;
    std::string_view want;
  };
  // The euro literal is split before the 5 because a C++ hex escape takes as many hex digits as
  // follow. Malformed input costs one question mark per byte, while a valid sequence such as the
  // emoji costs one for all four bytes.
  const Case kCases[] = {
      {"ascii passes", "Hello, World 123", "Hello, World 123"},
      {"parens and backslash escaped", "a(b)c\\d", "a\\(b\\)c\\\\d"},
      {"euro then digit",
       "\xE2\x82\xAC"
       "5",
       "\\2005"},
      {"u diaeresis", "\xC3\xBC", "\\374"},
      {"nbsp and y diaeresis", "\xC2\xA0\xC3\xBF", "\\240\\377"},
      {"en and em dash", "\xE2\x80\x93\xE2\x80\x94", "\\226\\227"},
      {"curly quotes straighten", "\xE2\x80\x98q\xE2\x80\x99 \xE2\x80\x9Cq\xE2\x80\x9D",
       "'q' \"q\""},
      {"tab newline cr", "a\tb\nc\r", "a?b?c?"},
      {"chinese", "\xE4\xB8\xAD", "?"},
      {"del and C1 controls", "\x7F\xC2\x80\xC2\x9F", "???"},
      {"invalid bytes one each", "\xFF\xFEz", "??z"},
      {"truncated sequence", "\xE2\x82", "??"},
      {"emoji", "\xF0\x9F\x98\x80", "?"},
      {"empty", "", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EncodePdfWinAnsi(c.in), c.want);
  }
}

TEST(EncodePDFWinAnsi, NeverWritesBytesOutsidePrintableASCII) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  for (unsigned char ch : EncodePdfWinAnsi(all)) {
    EXPECT_TRUE(ch >= 0x20 && ch <= 0x7E) << int(ch);
  }
}

}  // namespace
}  // namespace tarnwick::pdf
