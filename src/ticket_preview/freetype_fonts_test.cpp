/*
 * Covers three situations: no usable font, where each glyph must equal its box; the installed
 * fonts, where glyphs must fill the exact cell and differ from boxes; and one shared instance used
 * by eight threads. The installed-font test skips without fonts, except in CI, where it fails.
 */
#include "ticket_preview/freetype_fonts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "base/thread.h"
#include "ticket_preview/preview_testing.h"

namespace tarnwick::ticket_preview {
namespace {

bool InCI() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string(ci) == "true";
}

TEST(PreviewFontsTest, MissingFontsDrawBoxes) {
  // One path does not exist and the other is no font, so opening fails in two ways and both faces
  // stay null.
  const FreeTypeFonts none(FontFiles{{"/nonexistent/mono.ttf", 0}, {"/etc/hostname", 0}});
  EXPECT_FALSE(none.HasMonospace());
  EXPECT_FALSE(none.HasCJK());
  for (char32_t c : {U'A', U'€', U'中'}) EXPECT_EQ(none.Glyph(c, 12, 24), BoxGlyph(c, 12, 24));
  EXPECT_EQ(testing::CountInk(none.Glyph(U' ', 12, 24)), 0);
  // A cell without width gives an empty bitmap before the cache or a face is touched.
  EXPECT_TRUE(none.Glyph(U'A', 0, 24).Empty());
}

TEST(PreviewFontsTest, SystemFontsDrawInsideTheCell) {
  const FontFiles files = FindFontFiles();
  const FreeTypeFonts fonts(files);
  if (!fonts.HasMonospace() || !fonts.HasCJK()) {
    if (InCI())
      FAIL() << "fonts missing: '" << files.monospace.path << "' '" << files.cjk.path << "'";
    GTEST_SKIP() << "a monospace or CJK font is not installed";
  }
  const struct Case {
    char32_t c;
    int w, h;
  } kCases[] = {{U'M', 12, 24}, {U'g', 12, 24}, {U'W', 9, 17}, {U'中', 24, 24}, {U'文', 18, 17}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(static_cast<int>(c.c));
    const MonoBitmap glyph = fonts.Glyph(c.c, c.w, c.h);
    ASSERT_EQ(glyph.width, c.w);
    ASSERT_EQ(glyph.height, c.h);
    const int ink = testing::CountInk(glyph);
    EXPECT_GT(ink, c.w);  // a real character, not a few stray dots
    EXPECT_NE(glyph, BoxGlyph(c.c, c.w, c.h));
  }
  // A descender reaches below a capital's bottom.
  auto lowest = [](const MonoBitmap& g) {
    // Stays -1 for a glyph without ink; otherwise the last row with a dot is kept, counted from
    // the top.
    int y = -1;
    for (int r = 0; r < g.height; ++r)
      for (int x = 0; x < g.width; ++x)
        if (g.At(x, r)) y = r;
    return y;
  };
  EXPECT_GT(lowest(fonts.Glyph(U'g', 12, 24)), lowest(fonts.Glyph(U'M', 12, 24)));
}

TEST(PreviewFontsTest, SharedFromManyThreads) {
  const Fonts& fonts = SystemFonts();
  const std::u32string text = U"Tarnwick 0123 €£ 中文 订单";
  std::vector<MonoBitmap> first;
  // Reference glyphs are drawn on one thread before the others start, at the 12x24 size.
  for (char32_t c : text) first.push_back(fonts.Glyph(c, 12, 24));
  std::vector<Thread> threads;
  std::vector<int> mismatches(8, 0);
  threads.reserve(8);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 50; ++round) {
        for (std::size_t i = 0; i < text.size(); ++i) {
          // Other sizes too, so the threads draw new glyphs while others read the cache.
          const int w = 12 + (round + t) % 5;
          const MonoBitmap g = fonts.Glyph(text[i], w, 24);
          // Widths run from 12 to 16, and only width 12 has a reference: thread 3 compares in
          // round 2, as (2 + 3) % 5 is 0. Each thread counts in its own element, so the counters
          // need no lock.
          if (w == 12 && g != first[i]) ++mismatches[t];
        }
      }
    });
  }
  threads.clear();
  for (int m : mismatches) EXPECT_EQ(m, 0);
}

}  // namespace
}  // namespace tarnwick::ticket_preview
