/*
 * Copies settings into a record for display, replacing the auth token by a flag that tells whether
 * one is set, so the token's text is not in it.
 */
#include "webui/api_records.h"

namespace tarnwick::webui {

SafeConfigDto ToSafeConfig(const config::Config& c) {
  return SafeConfigDto{
      .store_url = c.store_url,
      .has_token = !c.auth_token.empty(),
      .device_uid = c.device_uid,
      .output_mode = c.output_mode,
      .lan_host = c.lan_host,
      .lan_port = c.lan_port,
      .windows_printer_name = c.windows_printer_name,
      .poll_interval_sec = c.poll_interval_sec,
      .autostart = c.autostart,
      .ui_lang = c.ui_lang,
  };
}

}  // namespace tarnwick::webui
