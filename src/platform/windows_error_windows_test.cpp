/*
 * Checks a known code's system text after trimming and lower-casing, and the two fallback texts.
 */
#include <gtest/gtest.h>

#include <cctype>

#include "platform/windows_error.h"

namespace tarnwick::platform {
namespace {

TEST(WindowsErrorText, SystemTextInTheAgentsFormOrAPlainFallback) {
  const std::string denied = WindowsErrorText(5);  // ERROR_ACCESS_DENIED
  ASSERT_FALSE(denied.empty());
  EXPECT_TRUE(std::islower(static_cast<unsigned char>(denied.front()))) << denied;
  EXPECT_NE(denied.back(), '.') << denied;
  EXPECT_NE(denied.back(), '\n') << denied;

  EXPECT_EQ(WindowsErrorText(0), "failed without an error code");
  // The system has no text for 0x2FFFFFFF, so the number itself comes back, in decimal.
  EXPECT_EQ(WindowsErrorText(0x2FFFFFFF), "error 805306367");
}

}  // namespace
}  // namespace tarnwick::platform
