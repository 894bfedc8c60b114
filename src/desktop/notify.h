// Desktop notifications for what a shop owner must know when no window shows it: the agent could
// not start, or its page could not be opened. Shown with notify-send when it is on PATH.
#pragma once

#include <string_view>

namespace tarnwick::desktop {

// Shows `body` under `title`; does nothing when no notifier is installed. Waits at most a few
// seconds for the notifier.
void Notify(std::string_view title, std::string_view body);

}  // namespace tarnwick::desktop
