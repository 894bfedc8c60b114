#include "webui/api_records.h"

namespace tarnwick::webui {

safeConfigDTO toSafeConfig(const config::Config& c) {
  return safeConfigDTO{
      .StoreURL = c.StoreURL,
      .HasToken = !c.AuthToken.empty(),
      .DeviceUID = c.DeviceUID,
      .OutputMode = c.OutputMode,
      .LANHost = c.LANHost,
      .LANPort = c.LANPort,
      .WindowsPrinterName = c.WindowsPrinterName,
      .PollIntervalSec = c.PollIntervalSec,
      .Autostart = c.Autostart,
      .UILang = c.UILang,
  };
}

}  // namespace tarnwick::webui
