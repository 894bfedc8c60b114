#include "spooler/from_config.h"

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "spooler/cups.h"
#include "spooler/preview.h"
#include "spooler/tcp.h"

namespace tarnwick::spooler {
namespace {

TEST(FromConfig, Table) {
  struct Case {
    const char* name;
    std::string mode;
    std::string host;
    std::int64_t port;
    std::string printer;
    std::string want_name;   // the built output's Name, when it builds
    std::string want_error;  // the error text otherwise
  } cases[] = {
      {"lan", "lan_9100", "10.0.0.7", 0, "", "TCP 10.0.0.7:9100", ""},
      {"lan with port", "lan_9100", "192.168.1.50", 9101, "Q", "TCP 192.168.1.50:9101", ""},
      {"lan ipv6", "lan_9100", "fe80::1", 9100, "", "TCP fe80::1:9100", ""},
      {"lan without host", "lan_9100", "", 9100, "Q", "", "LAN printer IP/host is not configured"},
      {"gdi without name", "windows_gdi", "10.0.0.7", 9100, "", "",
       "Windows printer name is not configured"},
      {"raw without name", "windows_raw", "", 9100, "", "",
       "Windows printer name is not configured"},
      {"gdi", "windows_gdi", "", 9100, "Receipt",
       platform::Current() == platform::System::Darwin ? "macOS CUPS Driver (Receipt)"
                                                       : "Linux CUPS Driver (Receipt)",
       ""},
      {"raw", "windows_raw", "", 9100, "Receipt", "CUPS RAW (Receipt)", ""},
      {"preview", "preview_only", "", 0, "", "Preview Only (No Hardware)", ""},
      {"preview ignores the rest", "preview_only", "10.0.0.7", 9100, "Q",
       "Preview Only (No Hardware)", ""},
      {"case matters", "LAN_9100", "10.0.0.7", 9100, "", "", "unsupported output_mode: LAN_9100"},
      {"padded", " lan_9100", "10.0.0.7", 9100, "", "", "unsupported output_mode:  lan_9100"},
      {"empty mode", "", "10.0.0.7", 9100, "", "", "unsupported output_mode: "},
      {"unknown", "usb", "", 9100, "Q", "", "unsupported output_mode: usb"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    config::Config cfg;
    cfg.output_mode = c.mode;
    cfg.lan_host = c.host;
    cfg.lan_port = c.port;
    cfg.windows_printer_name = c.printer;
    auto out = FromConfig(cfg);
    if (!c.want_error.empty()) {
      ASSERT_FALSE(out);
      EXPECT_EQ(out.error().message, c.want_error);
      continue;
    }
    ASSERT_TRUE(out) << out.error().message;
    EXPECT_EQ((*out)->Name(), c.want_name);
    // Only the driver output lays out documents itself.
    EXPECT_EQ(dynamic_cast<QueueDocumentSpooler*>(out->get()) != nullptr, c.mode == "windows_gdi");
  }
}

TEST(FromConfig, BuildsTheRightKinds) {
  config::Config cfg;
  cfg.output_mode = "lan_9100";
  cfg.lan_host = "10.0.0.7";
  auto tcp = FromConfig(cfg);
  ASSERT_TRUE(tcp);
  auto* t = dynamic_cast<TCPSpooler*>(tcp->get());
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->Port(), 9100);
  EXPECT_EQ(t->Timeout(), kTCPTimeout);

  cfg.output_mode = "preview_only";
  auto a = FromConfig(cfg);
  auto b = FromConfig(cfg);
  ASSERT_TRUE(a && b);
  auto* pa = dynamic_cast<PreviewSpooler*>(a->get());
  auto* pb = dynamic_cast<PreviewSpooler*>(b->get());
  ASSERT_TRUE(pa && pb);
  // Each selection is a new object with its own list.
  ASSERT_TRUE(pa->WriteRaw("job", "x"));
  EXPECT_EQ(pa->Printed().size(), 1u);
  EXPECT_TRUE(pb->Printed().empty());
}

}  // namespace
}  // namespace tarnwick::spooler
