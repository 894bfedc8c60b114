/*
 * Runs the key file functions against real files in a temporary folder, then checks the comparison
 * used on keys. The tests cover a first start, a later start that must find the same key, and
 * files whose content has to be replaced.
 */
#include "webui/page_key.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "testing/files.h"
#include "testing/temp_dir.h"
#include "webui/page_access.h"

namespace tarnwick::webui {
namespace {

TEST(PageKey, MadeOncePrivateAndKept) {
  const testing::TempDir tmp{"tarnwick-key"};
  // Neither folder exists yet, so creating the key must also create the path to it.
  const std::string path = tmp.Str() + "/new/folder/ui-key";
  auto first = LoadOrCreatePageKey(path);
  ASSERT_TRUE(first) << first.error().message;
  EXPECT_EQ(first->size(), 2 * kPageKeyBytes);
  EXPECT_EQ(first->find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(testing::ModeOf(path), 0600);
  EXPECT_EQ(testing::ReadFile(path), *first + "\n");
  // The second call has to return the stored key; making another would differ, as the last check
  // shows.
  EXPECT_EQ(LoadOrCreatePageKey(path).value_or(""), *first);
  EXPECT_EQ(ReadPageKey(path).value_or(""), *first);
  EXPECT_NE(NewPageKey().value_or(""), *first);
}

TEST(PageKey, FilesThatHoldNoKey) {
  const testing::TempDir tmp{"tarnwick-key"};
  const std::string path = tmp.Str() + "/ui-key";
  EXPECT_EQ(ReadPageKey(path).error().kind, ErrorKind::NotFound);
  const std::string key(64, 'a');
  struct Case {
    const char* name;
    std::string content;
    bool kept;
  } cases[] = {
      {"key with blanks around", "  " + key + "\n\n", true},
      {"empty", "", false},
      {"too short", key.substr(1), false},
      {"capitals", std::string(64, 'A'), false},
      {"not hex", std::string(64, 'g'), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::WriteFile(path, c.content);
    // ReadPageKey is checked first, since LoadOrCreatePageKey rewrites a file that holds no key.
    EXPECT_EQ(ReadPageKey(path).has_value(), c.kept);
    auto loaded = LoadOrCreatePageKey(path);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded == key, c.kept);
    EXPECT_EQ(ReadPageKey(path).value_or(""), *loaded);  // a replaced key is on disk
  }
  // A file that cannot be read is an error, not a reason to replace the key.
  std::filesystem::remove(path);
  // A directory in the file's place makes reading fail even for root, whom permission bits would
  // not stop.
  std::filesystem::create_directory(path);
  EXPECT_EQ(LoadOrCreatePageKey(path).error().kind, ErrorKind::Io);
}

TEST(ConstantTimeEqual, Cases) {
  EXPECT_TRUE(ConstantTimeEqual("", ""));
  EXPECT_TRUE(ConstantTimeEqual("abc", "abc"));
  EXPECT_FALSE(ConstantTimeEqual("abc", "abd"));
  EXPECT_FALSE(ConstantTimeEqual("abc", "ab"));
  EXPECT_FALSE(ConstantTimeEqual("ab", "abc"));
  // The zero byte matches the padding of the shorter text, so only the length check tells these
  // two apart.
  EXPECT_FALSE(ConstantTimeEqual(std::string_view("a\0", 2), "a"));
}

}  // namespace
}  // namespace tarnwick::webui
