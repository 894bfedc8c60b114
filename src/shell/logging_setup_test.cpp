#include "shell/logging_setup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "log/log.h"
#include "testing/files.h"
#include "testing/pattern.h"
#include "testing/temp_dir.h"

namespace tarnwick::shell {
namespace {

namespace fs = std::filesystem;

using testing::ModeOf;
using testing::ReadFile;

class LoggingSetupTest : public ::testing::Test {
 protected:
  // The umask is taken off the modes of new files and folders; 022 leaves 0600 and 0755 whole,
  // whatever the caller's own umask was.
  void SetUp() override { ::umask(022); }
  void TearDown() override { log::SetSinks(true, -1); }
  const testing::TempDir tmp_{"tarnwick-log"};
  const std::string dir_ = tmp_.Str();
};

const std::string kLine(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} [^\n]*\n)");

TEST(LogPath, BesideTheSettingsFile) {
  EXPECT_EQ(LogPath("/a/b/config.json"), "/a/b/agent.log");
  EXPECT_EQ(LogPath("rel/config.json"), "rel/agent.log");
  // A "." folder is dropped, so the result is not "./agent.log".
  EXPECT_EQ(LogPath("config.json"), "agent.log");
  // The root folder must not lead to a doubled slash.
  EXPECT_EQ(LogPath("/config.json"), "/agent.log");
}

TEST_F(LoggingSetupTest, FileOnlyWhenNotHeadless) {
  const std::string config = dir_ + "/new/folder/config.json";
  SetupLogging(config, false);
  ::testing::internal::CaptureStderr();
  log::Line("to the file");
  log::Printf("{} and {}", "one", 2);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

  const std::string log_path = dir_ + "/new/folder/agent.log";
  const std::string content = ReadFile(log_path);
  const std::string whole(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} to the file\n)"
                          R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} one and 2\n)");
  EXPECT_TRUE(testing::WholeMatch(content, whole)) << content;
  EXPECT_EQ(ModeOf(log_path), 0600u);
  EXPECT_EQ(ModeOf(dir_ + "/new"), 0700u);
  EXPECT_FALSE(fs::exists(config)) << "the settings file is not created";
}

TEST_F(LoggingSetupTest, HeadlessWritesStderrAndAppendsToFile) {
  const std::string log_path = dir_ + "/agent.log";
  testing::WriteFile(log_path, "earlier run\n");
  fs::permissions(log_path, fs::perms(0644));
  const mode_t mode = ModeOf(log_path);  // 0644 where files have modes
  SetupLogging(dir_ + "/config.json", true);
  ::testing::internal::CaptureStderr();
  log::Line("both places");
  const std::string err = ::testing::internal::GetCapturedStderr();

  EXPECT_TRUE(testing::WholeMatch(err, kLine)) << err;
  EXPECT_NE(err.find(" both places\n"), std::string::npos);
  EXPECT_EQ(ReadFile(log_path), "earlier run\n" + err);
  EXPECT_EQ(ModeOf(log_path), mode) << "an existing file keeps its mode";
}

TEST_F(LoggingSetupTest, StartsANewFilePastFiveMiB) {
  const std::string log_path = dir_ + "/agent.log";
  const std::string earlier(5 * 1024 * 1024 - 30, 'e');  // a line is 22 bytes here
  testing::WriteFile(log_path, earlier);
  SetupLogging(dir_ + "/config.json", false);
  log::Line("a");
  EXPECT_FALSE(fs::exists(log_path + ".1"));
  log::Line("b");
  EXPECT_EQ(fs::file_size(log_path + ".1"), earlier.size() + 22);
  const std::string content = ReadFile(log_path);
  EXPECT_TRUE(testing::WholeMatch(content, kLine)) << content;
  EXPECT_TRUE(content.ends_with(" b\n")) << content;
}

TEST_F(LoggingSetupTest, UnopenableFileKeepsStderr) {
  { std::ofstream(dir_ + "/blocker") << "a file, not a folder"; }
  SetupLogging(dir_ + "/blocker/sub/config.json", false);
  ::testing::internal::CaptureStderr();
  log::Line("still visible");
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(testing::WholeMatch(err, kLine)) << err;
  EXPECT_NE(err.find("still visible"), std::string::npos);
}

}  // namespace
}  // namespace tarnwick::shell
