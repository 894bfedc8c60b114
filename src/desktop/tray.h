// The agent's icon in the Windows notification area, with a menu that opens its page or quits
// it. Other systems show none: the page's Quit button serves there.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace tarnwick::desktop {

// A menu item's command, also its id in the menu.
enum class TrayCommand { Open = 1, Quit = 2 };

struct TrayItem {
  TrayCommand command;
  std::string label;
  friend bool operator==(const TrayItem&, const TrayItem&) = default;
};

// The menu in the page's language: Chinese for "zh", English otherwise.
std::vector<TrayItem> TrayMenu(std::string_view language);
// The icon's tooltip: the agent's name in that language.
std::string TrayTip(std::string_view language);

// What the agent does for the tray, called on the tray's own thread.
struct TrayActions {
  std::function<std::string()> language;  // the page's language now ("en", "zh")
  std::function<void()> open;             // shows the page in the app window
  // Stops the agent; `why` is the line for the log (the user's Quit, or Windows asking).
  std::function<void(std::string_view why)> quit;
};

// Runs the command a menu item chose; an id of no command (a menu closed without a choice) does
// nothing.
void Perform(int command_id, const TrayActions& actions);

// Removes the icon and ends the tray's thread when destroyed.
class Tray {
 public:
  virtual ~Tray() = default;
};

// Shows the icon until the result is destroyed; none (null) on systems without a tray. An error
// when the window behind the icon cannot be made (tray_<system>.cpp).
Result<std::unique_ptr<Tray>> ShowTray(TrayActions actions);

}  // namespace tarnwick::desktop
