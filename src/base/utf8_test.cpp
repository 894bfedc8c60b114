/*
 * Checks repair, validation and encoding against literal bytes, including truncated, overlong,
 * surrogate and out-of-range sequences, where each bad byte yields its own U+FFFD.
 */
#include "base/utf8.h"

#include <gtest/gtest.h>

namespace tarnwick::utf8 {
namespace {

TEST(Utf8, RepairAndValidity) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    const char* name;
    std::string in, repaired;
  } cases[] = {
      {"ascii", "abc", "abc"},
      {"two, three and four bytes", "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80",
       "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80"},
      {"stray continuation byte", "a\x80z", "a" + fffd + "z"},
      {"truncated sequence at the end", "a\xE4\xB8", "a" + fffd + fffd},
      {"overlong slash", "\xC0\xAF", fffd + fffd},
      {"surrogate half", "\xED\xA0\x80", fffd + fffd + fffd},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
      {"a real U+FFFD stays", fffd, fffd},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Repair(c.in), c.repaired);
    // Ties the two functions together: a text is valid exactly when repairing it changes nothing.
    EXPECT_EQ(IsValid(c.in), c.in == c.repaired);
    EXPECT_TRUE(IsValid(Repair(c.in)));
  }
}

TEST(Utf8, AppendRefusesNonCharacters) {
  std::string out;
  // One ordinary rune is followed by a surrogate and a value past the last code point, so the
  // result ends in two replacement forms.
  Append(out, 0x4E2D);
  Append(out, 0xD800);
  Append(out, 0x110000);
  EXPECT_EQ(out, "\xE4\xB8\xAD\xEF\xBF\xBD\xEF\xBF\xBD");
}

}  // namespace
}  // namespace tarnwick::utf8
