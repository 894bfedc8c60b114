/*
 * Runs FirstFontWith over fonts that FindFontFiles reports, mixed with a missing path and a junk
 * file, and then over one known collection. Tests skip when the fonts they need are not installed.
 */
#include "ticket_preview/font_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "testing/temp_dir.h"

namespace tarnwick::ticket_preview {
namespace {

// The candidate search that macOS builds rely on, over this machine's own font files.
TEST(FontFilesTest, FirstCandidateThatDrawsTheCharacterAndHasTheFamily) {
  const FontFiles system = FindFontFiles();
  if (system.monospace.path.empty() || system.cjk.path.empty()) {
    // With CI set to "true" missing fonts fail the test, so a build machine without them cannot
    // pass by skipping.
    const char* ci = std::getenv("CI");
    if (ci != nullptr && std::string(ci) == "true") FAIL() << "fonts missing";
    GTEST_SKIP() << "a monospace or CJK font is not installed";
  }
  const testing::TempDir dir("fonts");
  const std::string junk = dir.Write("junk.ttf", "not a font").string();
  // Candidates hold bare pointers, so `system` and `junk` must outlive the case table.
  const char* mono = system.monospace.path.c_str();
  const char* cjk = system.cjk.path.c_str();

  // The cases need a monospace font that draws M but not 中; one that covered both would break the
  // second and the last case.
  const struct Case {
    const char* name;
    std::vector<FontCandidate> candidates;
    char32_t must_have;
    std::string want_path;
  } kCases[] = {
      {"missing and junk files are passed over",
       {{"/nonexistent/font.ttf"}, {junk.c_str()}, {mono}, {cjk}},
       U'M',
       mono},
      {"a font without the character is passed over", {{mono}, {cjk}}, U'中', cjk},
      {"a family no face has is passed over", {{cjk, "No Such Family"}, {mono}}, U'M', mono},
      {"nothing fits", {{junk.c_str()}, {mono}}, U'中', ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FirstFontWith(c.candidates, c.must_have).path, c.want_path);
  }
}

// In a collection the face is found by its family name.
TEST(FontFilesTest, FaceOfACollectionByFamily) {
  const char* kMicroHei = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
  const FontCandidate proportional[] = {{kMicroHei, "WenQuanYi Micro Hei"}};
  if (FirstFontWith(proportional, U'中').path.empty())
    GTEST_SKIP() << kMicroHei << " not installed";
  // The family is compared as a whole, so this name does not match the face that lacks "Mono",
  // although it begins with the same words.
  const FontCandidate mono[] = {{kMicroHei, "WenQuanYi Micro Hei Mono"}};
  EXPECT_EQ(FirstFontWith(proportional, U'中').index, 0);
  EXPECT_EQ(FirstFontWith(mono, U'中').index, 1);
}

}  // namespace
}  // namespace tarnwick::ticket_preview
