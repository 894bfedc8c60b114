#include "base/text.h"

#include <gtest/gtest.h>

namespace tarnwick::text {
namespace {

TEST(Text, TrimSpace) {
  struct Case {
    std::string_view in, want;
  } cases[] = {
      {"  a b \t\r\n", "a b"},        {"", ""}, {" \n ", ""},
      {"\xC2\xA0x\xE3\x80\x80", "x"},  // NBSP and ideographic space
      {"\xff a", "\xff a"},            // an invalid byte is not white space
  };
  for (const auto& c : cases) EXPECT_EQ(TrimSpace(c.in), c.want) << c.in;
}

// Raw string literals hold the expected escapes, so a backslash there is a literal character of
// the output. The control-byte input is given an explicit length of 2.
TEST(Text, QuoteLikeGo) {
  struct Case {
    std::string_view in, want;
  } cases[] = {
      {"Main", "\"Main\""},        {"a\"b\\c", R"("a\"b\\c")"},
      {"x\n\t\r", R"("x\n\t\r")"}, {std::string_view("\x01\x7f", 2), R"("\x01\x7f")"},
      {"\xff", R"("\xff")"},       {"中文", "\"中文\""},
  };
  for (const auto& c : cases) EXPECT_EQ(Quote(c.in), c.want);
}

// Controls become visible escapes; everything else, backslashes included, stays, so a text
// escaped twice reads the same as one escaped once.
TEST(Text, EscapeControlsLeavesOneLineOfVisibleText) {
  struct Case {
    std::string_view in, want;
  } cases[] = {
      {"Order 1001", "Order 1001"},
      {"1\n[INFO] Printed Order #9999", R"(1\n[INFO] Printed Order #9999)"},
      {"a\r\tb", R"(a\r\tb)"},
      {"\x1b[2J\x1b]0;t\x07", R"(\x1b[2J\x1b]0;t\a)"},
      {std::string_view("\x00\x7f", 2), R"(\x00\x7f)"},
      {"\xC2\x9B"
       "31m",
       R"(\u009b31m)"},  // C1 CSI
      {"a\xE2\x80\xA8"
       "b\xE2\x80\xA9",
       R"(a\u2028b\u2029)"},        // line/paragraph separators
      {"\x9b\xff", R"(\x9b\xff)"},  // invalid UTF-8 bytes
      {R"(quote " and \n kept)", R"(quote " and \n kept)"},
      {"中文 \xC2\xA0é", "中文 \xC2\xA0é"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EscapeControls(c.in), c.want) << c.in;
    EXPECT_EQ(EscapeControls(EscapeControls(c.in)), c.want) << c.in;
  }
  EXPECT_EQ(Shown("ab\ncd", 3), R"(ab\n ... [cut: 5 bytes])") << "cut first, then escaped";
}

TEST(Text, Durations) {
  using std::chrono::seconds;
  EXPECT_EQ(FormatDuration(seconds(5)), "5s");
  EXPECT_EQ(FormatDuration(seconds(30)), "30s");
  EXPECT_EQ(FormatDuration(seconds(60)), "1m0s");
  EXPECT_EQ(FormatDuration(seconds(90)), "1m30s");
  EXPECT_EQ(FormatDuration(seconds(3600)), "1h0m0s");
  EXPECT_EQ(FormatDuration(seconds(0)), "0s");
}

TEST(Text, CutKeepsShortTextAndMarksLongText) {
  struct Case {
    std::string_view in;
    std::size_t max;
    std::string_view want;
  } cases[] = {
      {"abc", 3, "abc"},
      {"abcd", 3, "abc ... [cut: 4 bytes]"},
      {"a中b", 2, "a ... [cut: 5 bytes]"},  // never splits the three-byte rune
      {"", 0, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Cut(c.in, c.max), c.want) << c.in;
  // The default limit bounds only the kept part: 1024 of the 5000 bytes remain, and the marker,
  // which names the original size, adds its own length.
  EXPECT_EQ(Cut(std::string(5000, 'x')).size(),
            kMaxKeptText + std::string_view(" ... [cut: 5000 bytes]").size());
}

TEST(Text, LowerFirstTouchesOnlyALeadingCapital) {
  EXPECT_EQ(LowerFirst("No such file or directory"), "no such file or directory");
  // Only the first byte changes, even when more capitals follow it.
  EXPECT_EQ(LowerFirst("EACCES Permission"), "eACCES Permission");
  EXPECT_EQ(LowerFirst(""), "");
  EXPECT_EQ(LowerFirst("\xC3\x89t\xC3\xA9"), "\xC3\x89t\xC3\xA9");  // not ASCII: kept
}

// Both slashes go, because removal repeats until the end no longer matches.
TEST(Text, TrimRightRepeats) { EXPECT_EQ(TrimRight("https://x//", "/"), "https://x"); }

}  // namespace
}  // namespace tarnwick::text
