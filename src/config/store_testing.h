// The fixture of the settings store's tests: a private home and a folder for settings files.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <string_view>

#include "config/config.h"
#include "testing/private_home.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace tarnwick::config {

// A private home for each test, so the real user's settings are never seen: the settings folder
// is <dir_>/xdg/TarnwickAgent.
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::umask(022);
    testing::UsePrivateHome(env_, dir_);
  }
  std::string Path(std::string_view rel) const { return dir_ + "/" + std::string(rel); }

  std::unique_ptr<Store> LoadStore(const std::string& file) {
    auto store = Load(file);
    EXPECT_TRUE(store) << store.error().message;
    return store ? std::move(*store) : nullptr;
  }

  const testing::TempDir tmp_{"tarnwick-store"};
  const std::string dir_ = tmp_.Str();
  testing::ScopedEnv env_;
};

}  // namespace tarnwick::config
