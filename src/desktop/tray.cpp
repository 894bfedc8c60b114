/*
 * Supplies the tray's texts and maps a menu id to the agent's action, without any system calls.
 */
#include "desktop/tray.h"

namespace tarnwick::desktop {

std::vector<TrayItem> TrayMenu(std::string_view language) {
  // Only the exact code matches: "zh-TW" gets English.
  if (language == "zh") return {{TrayCommand::Open, "打开"}, {TrayCommand::Quit, "退出"}};
  return {{TrayCommand::Open, "Open"}, {TrayCommand::Quit, "Quit"}};
}

std::string TrayTip(std::string_view language) {
  return language == "zh" ? "Tarnwick 本地打印助手" : "Tarnwick Local Print Agent";
}

void Perform(int command_id, const TrayActions& actions) {
  // Ids such as 0 or 99 match no case and fall out of the switch.
  switch (static_cast<TrayCommand>(command_id)) {
    case TrayCommand::Open:
      if (actions.open) actions.open();
      return;
    case TrayCommand::Quit:
      if (actions.quit) actions.quit("User requested Quit from the tray icon.");
      return;
  }
}

}  // namespace tarnwick::desktop
