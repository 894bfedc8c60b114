#include "desktop/tray.h"

namespace tarnwick::desktop {

// macOS and Linux start the agent without a tray icon.
Result<std::unique_ptr<Tray>> ShowTray(TrayActions /*actions*/) { return std::unique_ptr<Tray>(); }

}  // namespace tarnwick::desktop
