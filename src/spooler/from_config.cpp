#include "spooler/from_config.h"

#include "spooler/cups.h"
#include "spooler/preview.h"
#include "spooler/tcp.h"

namespace tarnwick::spooler {

Result<std::unique_ptr<Spooler>> FromConfig(const config::Config& cfg) {
  const std::string& mode = cfg.OutputMode;
  if (mode == "lan_9100") {
    if (cfg.LANHost.empty()) return Fail("LAN printer IP/host is not configured");
    return NewTCPSpooler(cfg.LANHost, cfg.LANPort);
  }
  if (mode == "windows_gdi" || mode == "windows_raw") {
    if (cfg.WindowsPrinterName.empty()) return Fail("Windows printer name is not configured");
    if (mode == "windows_gdi") return NewWindowsGDISpooler(cfg.WindowsPrinterName);
    return NewWindowsRawSpooler(cfg.WindowsPrinterName);
  }
  if (mode == "preview_only") return NewPreviewSpooler();
  return Fail("unsupported output_mode: " + mode);
}

}  // namespace tarnwick::spooler
