#include "desktop/tray.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnwick::desktop {
namespace {

TEST(TrayMenu, InThePagesLanguage) {
  struct Case {
    std::string_view language;
    std::vector<TrayItem> menu;
    std::string tip;
  } const cases[] = {
      {"en",
       {{TrayCommand::Open, "Open"}, {TrayCommand::Quit, "Quit"}},
       "Tarnwick Local Print Agent"},
      {"zh", {{TrayCommand::Open, "打开"}, {TrayCommand::Quit, "退出"}}, "Tarnwick 本地打印助手"},
      // Not yet chosen, or one the page does not speak.
      {"",
       {{TrayCommand::Open, "Open"}, {TrayCommand::Quit, "Quit"}},
       "Tarnwick Local Print Agent"},
      {"zh-TW",
       {{TrayCommand::Open, "Open"}, {TrayCommand::Quit, "Quit"}},
       "Tarnwick Local Print Agent"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    EXPECT_EQ(TrayMenu(c.language), c.menu);
    EXPECT_EQ(TrayTip(c.language), c.tip);
  }
}

TEST(TrayMenu, EachItemRunsItsAction) {
  std::vector<std::string> calls;
  const TrayActions actions{[] { return std::string("en"); }, [&] { calls.push_back("open"); },
                            [&](std::string_view why) { calls.push_back(std::string(why)); }};
  for (const TrayItem& item : TrayMenu("en")) Perform(static_cast<int>(item.command), actions);
  Perform(0, actions);   // the menu closed without a choice
  Perform(99, actions);  // no such item
  EXPECT_EQ(calls, (std::vector<std::string>{"open", "User requested Quit from the tray icon."}));
  // Actions the agent did not give are skipped.
  Perform(static_cast<int>(TrayCommand::Quit), TrayActions{});
}

}  // namespace
}  // namespace tarnwick::desktop
