// The settings file as a user or another program may leave it. Loading never writes; whatever
// loads is sanitised to the record's invariants. The bytes go to a memory file opened by path,
// so the real reading code runs without touching the disk.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/text.h"
#include "config/config.h"
#include "fuzz_check.h"

using namespace tarnwick;

namespace {

bool Trimmed(std::string_view s) { return text::TrimSpace(s) == s; }

int MemoryFile() {
  static const int fd = memfd_create("tarnwick-settings", MFD_CLOEXEC);
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int fd = MemoryFile();
  FUZZ_CHECK(fd >= 0);
  FUZZ_CHECK(ftruncate(fd, 0) == 0);
  FUZZ_CHECK(pwrite(fd, data, size, 0) == static_cast<ssize_t>(size));

  const auto store = config::Load("/proc/self/fd/" + std::to_string(fd));
  if (!store) {
    FUZZ_CHECK(!store.error().message.empty());
    return 0;
  }
  const config::Config c = (*store)->Get();
  // The URL is trimmed before its trailing "/" go, so white space that stood before a "/" can be
  // left at its end ("https://a/ /" gives "https://a/ "); its start is always trimmed.
  const std::string_view url = c.store_url;
  FUZZ_CHECK(!url.ends_with('/'));
  FUZZ_CHECK(url.starts_with(text::TrimSpace(url)));
  FUZZ_CHECK(Trimmed(c.auth_token));
  FUZZ_CHECK(Trimmed(c.device_uid) && !c.device_uid.empty());
  FUZZ_CHECK(c.output_mode == "lan_9100" || c.output_mode == "windows_gdi" ||
             c.output_mode == "windows_raw" || c.output_mode == "preview_only");
  FUZZ_CHECK(Trimmed(c.lan_host));
  FUZZ_CHECK(c.lan_port >= 1 && c.lan_port <= 65535);
  FUZZ_CHECK(Trimmed(c.windows_printer_name));
  FUZZ_CHECK(c.poll_interval_sec >= 2 && c.poll_interval_sec <= 60);
  FUZZ_CHECK(c.ui_lang == "en" || c.ui_lang == "zh");
  // The sanitised record is a fixed point for everything but the token prefixes, which are
  // removed once each per pass.
  config::Config again = config::Sanitize(c);
  again.auth_token = c.auth_token;
  again.store_url = c.store_url;
  FUZZ_CHECK(again == c);
  return 0;
}
