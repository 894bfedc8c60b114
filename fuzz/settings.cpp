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

bool trimmed(std::string_view s) { return text::TrimSpace(s) == s; }

int memoryFile() {
  static const int fd = memfd_create("tarnwick-settings", MFD_CLOEXEC);
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int fd = memoryFile();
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
  const std::string_view url = c.StoreURL;
  FUZZ_CHECK(!url.ends_with('/'));
  FUZZ_CHECK(url.starts_with(text::TrimSpace(url)));
  FUZZ_CHECK(trimmed(c.AuthToken));
  FUZZ_CHECK(trimmed(c.DeviceUID) && !c.DeviceUID.empty());
  FUZZ_CHECK(c.OutputMode == "lan_9100" || c.OutputMode == "windows_gdi" ||
             c.OutputMode == "windows_raw" || c.OutputMode == "preview_only");
  FUZZ_CHECK(trimmed(c.LANHost));
  FUZZ_CHECK(c.LANPort >= 1 && c.LANPort <= 65535);
  FUZZ_CHECK(trimmed(c.WindowsPrinterName));
  FUZZ_CHECK(c.PollIntervalSec >= 2 && c.PollIntervalSec <= 60);
  FUZZ_CHECK(c.UILang == "en" || c.UILang == "zh");
  // The sanitised record is a fixed point for everything but the token prefixes, which are
  // removed once each per pass.
  config::Config again = config::sanitize(c);
  again.AuthToken = c.AuthToken;
  again.StoreURL = c.StoreURL;
  FUZZ_CHECK(again == c);
  return 0;
}
