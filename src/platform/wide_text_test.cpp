#include "platform/wide_text.h"

#include <gtest/gtest.h>

namespace tarnwick::platform {
namespace {

struct WideCase {
  std::string utf8;
  std::wstring utf16;
};

TEST(WideTextTest, ConvertsBothWays) {
  const WideCase cases[] = {
      {"", L""},
      {"C:\\Users\\shop\\config.json", L"C:\\Users\\shop\\config.json"},
      {"caf\xC3\xA9", {L'c', L'a', L'f', wchar_t{0xE9}}},
      // 小票 (receipt): three-byte forms.
      {"\xE5\xB0\x8F\xE7\xA5\xA8", {wchar_t{0x5C0F}, wchar_t{0x7968}}},
      // U+1F9FE (a receipt emoji) needs a surrogate pair.
      {"\xF0\x9F\xA7\xBE", {wchar_t{0xD83E}, wchar_t{0xDDFE}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Widen(c.utf8), c.utf16) << c.utf8;
    EXPECT_EQ(Narrow(c.utf16), c.utf8) << c.utf8;
  }
}

TEST(WideTextTest, MalformedInputBecomesReplacementCharacters) {
  const std::string replacement = "\xEF\xBF\xBD";
  // A stray continuation byte and a truncated sequence.
  EXPECT_EQ(Widen("a\x80z\xE5\xB0"), (std::wstring{L'a', 0xFFFD, L'z', 0xFFFD, 0xFFFD}));
  // A lone high surrogate, a lone low one, and a high one at the end.
  EXPECT_EQ(Narrow(std::wstring{wchar_t{0xD83E}, L'x', wchar_t{0xDDFE}, wchar_t{0xD83E}}),
            replacement + "x" + replacement + replacement);
}

}  // namespace
}  // namespace tarnwick::platform
