/*
 * Checks a TempDir's place, name, mode and removal on the real file system, and what the file
 * helpers return for a missing file.
 */
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "testing/files.h"

namespace tarnwick::testing {
namespace {

namespace fs = std::filesystem;

TEST(TempDir, PrivateFolderRemovedWithItsContent) {
  // The parent is itself a TempDir that outlives the inner scope, so the last check can show that
  // removing the child leaves it alone.
  const TempDir parent("parent");
  fs::path kept;
  {
    const TempDir dir("tarnwick-x", parent.Path());
    kept = dir.Path();
    EXPECT_EQ(kept.parent_path(), parent.Path());
    EXPECT_TRUE(kept.filename().string().starts_with("tarnwick-x-")) << kept;
    EXPECT_EQ(ModeOf(kept), 0700u);
    fs::create_directories(dir / "a/b");
    // The length 3 is given because a string built from the bare literal would end at the NUL and
    // lose the y.
    const fs::path file = dir.Write("a/b/c.txt", std::string("x\0y", 3));
    EXPECT_EQ(file, kept / "a/b/c.txt");
    EXPECT_EQ(ReadFile(file), std::string("x\0y", 3));
    dir.Write("a/b/c.txt", "z");  // replaced, not appended
    EXPECT_EQ(ReadFile(file), "z");
  }
  EXPECT_FALSE(fs::exists(kept));
  EXPECT_TRUE(fs::exists(parent.Path()));
}

TEST(TempDir, TwoFoldersNeverShareAPath) {
  const TempDir a, b;
  EXPECT_NE(a.Path(), b.Path());
  // The system's folder may end in a separator (it does on Windows).
  EXPECT_EQ(a.Path().parent_path(), (fs::temp_directory_path() / "x").parent_path());
  EXPECT_EQ(a.Str(), a.Path().string());
}

TEST(Files, MissingFiles) {
  const TempDir dir;
  EXPECT_EQ(ReadFile(dir / "none"), "");
  EXPECT_EQ(ModeOf(dir / "none"), 0u);
}

}  // namespace
}  // namespace tarnwick::testing
