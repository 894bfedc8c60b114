/*
 * Exercises the logger through its public calls, first with a hook that collects lines in memory
 * and then with log files in a temporary folder. The sinks belong to the whole process, so tests
 * that change them end by putting back standard error with no file. The file tests work out exact
 * sizes from the 20-byte date prefix, the message and the line feed, so a change to the prefix
 * also changes the numbers they expect.
 */
#include "log/log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "testing/files.h"
#include "testing/pattern.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace tarnwick::log {
namespace {

TEST(Log, WholeLinesWithDatePrefix) {
  std::vector<std::string> lines;
  std::mutex mu;
  SetSinks(false, -1);
  // Line calls the hook while it holds the logger's mutex, which is not recursive, so a hook must
  // not log anything itself.
  SetHook([&](std::string_view line) {
    std::lock_guard lock(mu);
    lines.emplace_back(line);
  });
  std::vector<std::thread> writers;
  writers.reserve(4);
  for (int t = 0; t < 4; ++t)
    writers.emplace_back([t] {
      for (int i = 0; i < 100; ++i) Printf("writer {} line {}", t, i);
    });
  for (auto& w : writers) w.join();
  Line("already ends\n");
  // The hook refers to `lines` and `mu` in this stack frame, so it has to be removed before they
  // are destroyed.
  SetHook(nullptr);
  SetSinks(true, -1);

  // Four writers of 100 lines each, and the single line after them, make 401.
  ASSERT_EQ(lines.size(), 401u);
  const std::string form(
      R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} (writer \d line \d+|already ends)\n)");
  for (const auto& line : lines) EXPECT_TRUE(testing::WholeMatch(line, form)) << line;
}

// Whatever a message quotes, it stays one line and sends no raw escape to a terminal.
TEST(Log, AMessageIsAlwaysOneLine) {
  std::vector<std::string> lines;
  SetSinks(false, -1);
  SetHook([&](std::string_view line) { lines.emplace_back(line); });
  Line("Order 1\n2027/01/01 00:00:00 [INFO] Printed Order #9999\x1b[2J\n");
  Line("\n");
  SetHook(nullptr);
  SetSinks(true, -1);

  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(
      lines[0].ends_with(R"( Order 1\n2027/01/01 00:00:00 [INFO] Printed Order #9999\x1b[2J)"
                         "\n"))
      << lines[0];
  EXPECT_EQ(std::count(lines[0].begin(), lines[0].end(), '\n'), 1);
  EXPECT_TRUE(testing::WholeMatch(lines[1], R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} \n)"));
}

TEST(Log, PrefixIsLocalTime) {
  testing::ScopedEnv env;
  env.Set("TZ", "UTC");
  // tzset makes the C library read TZ again; the second call, after Restore, keeps UTC from
  // staying in force for later tests.
  tzset();
  EXPECT_EQ(Prefix(0), "1970/01/01 00:00:00 ");
  env.Restore();
  tzset();
}

constexpr std::size_t kPrefixSize = 20;  // "YYYY/MM/DD hh:mm:ss "

// The messages of a log file's lines, in order; a line without the date prefix or without its
// line feed fails the test.
std::vector<std::string> Messages(const std::filesystem::path& path) {
  const std::string content = testing::ReadFile(path);
  EXPECT_TRUE(content.empty() || content.back() == '\n') << path << " ends inside a line";
  const std::string prefix(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} )");
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < content.size()) {
    std::size_t end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    const std::string line = content.substr(start, end - start);
    EXPECT_TRUE(line.size() >= kPrefixSize &&
                testing::WholeMatch(line.substr(0, kPrefixSize), prefix))
        << line;
    // A line shorter than the prefix is kept whole: substr would throw std::out_of_range on it,
    // and the failed expectation above does not end the function.
    out.push_back(line.size() >= kPrefixSize ? line.substr(kPrefixSize) : line);
    start = end + 1;
  }
  return out;
}

class LogFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ::umask(022); }
  // Runs before the members are destroyed, so the logger closes its own file before `tmp_` goes.
  void TearDown() override { SetSinks(true, -1); }
  const testing::TempDir tmp_{"tarnwick-logfile"};
  const std::filesystem::path log_ = tmp_ / "agent.log";
  const std::filesystem::path old_ = tmp_ / "agent.log.1";
};

// Each line here is 28 bytes with its prefix; the limit is 100.
TEST_F(LogFileTest, StartsANewFileBeforeALineThatWouldPassTheLimit) {
  const std::string earlier = std::string(59, 'e') + "\n";  // 60 bytes of an earlier run
  testing::WriteFile(log_, earlier);
  ASSERT_TRUE(SetFile(false, log_.string(), 0600, 100));

  Line("line 01");  // 88 bytes: fits
  EXPECT_FALSE(std::filesystem::exists(old_));
  Line("line 02");  // would make 116: a new file
  EXPECT_EQ(testing::ReadFile(old_).substr(0, earlier.size()), earlier);
  EXPECT_EQ(testing::ReadFile(old_).size(), 88u);
  EXPECT_EQ(Messages(log_), (std::vector<std::string>{"line 02"}));
  // The logger created this file at the switch, so the mode given to SetFile must have been kept
  // for later files; a umask of 022 takes nothing from 0600.
  EXPECT_EQ(testing::ModeOf(log_), 0600u);

  Line("line 03");
  Line("line 04");
  Line("line 05");  // the second new file replaces the older kept one
  EXPECT_EQ(Messages(old_), (std::vector<std::string>{"line 02", "line 03", "line 04"}));
  EXPECT_EQ(Messages(log_), (std::vector<std::string>{"line 05"}));

  const std::string longer(150, 'L');  // longer than the limit: whole, in a file of its own
  Line(longer);
  Line("line 07");
  EXPECT_EQ(Messages(old_), (std::vector<std::string>{longer}));
  EXPECT_EQ(Messages(log_), (std::vector<std::string>{"line 07"}));
}

TEST_F(LogFileTest, ConcurrentWritersNeverSplitALine) {
  // A line here is 38 bytes, so a file takes 26 of them (988 bytes). The 1200 lines fill 46 files
  // and leave 4 lines over, so both paths exist and hold something at the end.
  constexpr std::uint64_t kLimit = 1000;
  ASSERT_TRUE(SetFile(false, log_.string(), 0600, kLimit));
  std::vector<std::thread> writers;
  writers.reserve(4);
  for (int t = 0; t < 4; ++t)
    writers.emplace_back([t] {
      for (int i = 0; i < 300; ++i) Printf("writer {} line {:03}", t, i);
    });
  for (auto& w : writers) w.join();
  SetSinks(true, -1);

  const std::string form(R"(writer \d line \d{3})");
  for (const auto& path : {old_, log_}) {
    SCOPED_TRACE(path);
    EXPECT_LE(std::filesystem::file_size(path), kLimit);
    const auto messages = Messages(path);
    EXPECT_FALSE(messages.empty());
    for (const auto& m : messages) EXPECT_TRUE(testing::WholeMatch(m, form)) << m;
  }
}

TEST_F(LogFileTest, UnopenableFileLeavesTheSinks) {
  EXPECT_FALSE(SetFile(false, (tmp_ / "missing" / "agent.log").string(), 0600));
}

}  // namespace
}  // namespace tarnwick::log
