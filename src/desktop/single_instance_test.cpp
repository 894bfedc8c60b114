#include "desktop/single_instance.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "testing/temp_dir.h"

namespace tarnwick::desktop {
namespace {

// A second taker in the same process opens the file anew, as another agent would: it is told
// the first one runs until that one lets go.
TEST(SingleInstance, SecondTakerSeesTheFirstUntilItLetsGo) {
  const testing::TempDir tmp("tarnwick-lock");
  const std::string folder = (tmp / "config/TarnwickAgent").string();
  SingleInstance first = AcquireSingleInstance(folder);
  ASSERT_FALSE(first.already_running);
  EXPECT_TRUE(std::filesystem::exists(tmp / "config/TarnwickAgent/agent.lock"));
  EXPECT_TRUE(AcquireSingleInstance(folder).already_running);

  first.release();
  first.release();
  SingleInstance again = AcquireSingleInstance(folder);
  EXPECT_FALSE(again.already_running);
  again.release();
}

}  // namespace
}  // namespace tarnwick::desktop
