/*
 * Turns the configured output mode into a ready spooler, or into an error when the mode is unknown
 * or its printer setting is empty.
 */
#include "spooler/from_config.h"

#include "spooler/preview.h"
#include "spooler/system_queue.h"
#include "spooler/tcp.h"

namespace tarnwick::spooler {

Result<std::unique_ptr<Spooler>> FromConfig(const config::Config& cfg) {
  const std::string& mode = cfg.output_mode;
  if (mode == "lan_9100") {
    if (cfg.lan_host.empty()) return Fail("LAN printer IP/host is not configured");
    return NewTCPSpooler(cfg.lan_host, cfg.lan_port);
  }
  if (mode == "windows_gdi" || mode == "windows_raw") {
    // Only an empty name is refused; the name is passed on untrimmed, outer spaces included.
    if (cfg.windows_printer_name.empty()) return Fail("Windows printer name is not configured");
    if (mode == "windows_gdi") return NewSystemDocumentSpooler(cfg.windows_printer_name);
    return NewSystemRawSpooler(cfg.windows_printer_name);
  }
  if (mode == "preview_only") return NewPreviewSpooler();
  return Fail("unsupported output_mode: " + mode);
}

}  // namespace tarnwick::spooler
