/*
 * Checks which output the settings build and which error text comes back when none can be built.
 * The table runs mode, host, port and printer name through FromConfig and compares either the
 * message or the built output's Name and Target. The second test looks at the concrete classes
 * behind the interface and at whether two results share state. The only Print call goes to a
 * PreviewSpooler, so no printer is needed.
 */
#include "spooler/from_config.h"

#include <gtest/gtest.h>

#include "spooler/preview.h"
#include "spooler/print_job_testing.h"
#include "spooler/tcp.h"

namespace tarnwick::spooler {
namespace {

// The queue stays empty, so the LAN row with printer name "Q" expects that name to be left out of
// its target.
PrinterTarget Network(std::string host, std::int64_t port) {
  return {.kind = PrinterTarget::Kind::NetworkPrinter,
          .host = std::move(host),
          .port = port,
          .queue = {}};
}

TEST(FromConfig, Table) {
  struct Case {
    const char* name;
    std::string mode;
    std::string host;
    // The first row passes 0 and expects 9100 in both the name and the target.
    std::int64_t port;
    std::string printer;
    std::string want_name;   // the built output's Name, when it builds; empty: the system's
    std::string want_error;  // the error text otherwise
    // Both preview rows leave this out and so expect a default PrinterTarget; rows with an error
    // text end before it is compared.
    PrinterTarget want_target = {};
  } cases[] = {
      {"lan", "lan_9100", "10.0.0.7", 0, "", "TCP 10.0.0.7:9100", "", Network("10.0.0.7", 9100)},
      {"lan with port", "lan_9100", "192.168.1.50", 9101, "Q", "TCP 192.168.1.50:9101", "",
       Network("192.168.1.50", 9101)},
      {"lan ipv6", "lan_9100", "fe80::1", 9100, "", "TCP fe80::1:9100", "",
       Network("fe80::1", 9100)},
      {"lan without host", "lan_9100", "", 9100, "Q", "", "LAN printer IP/host is not configured"},
      {"gdi without name", "windows_gdi", "10.0.0.7", 9100, "", "",
       "Windows printer name is not configured"},
      {"raw without name", "windows_raw", "", 9100, "", "",
       "Windows printer name is not configured"},
      {"gdi", "windows_gdi", "", 9100, "Receipt", "", "", QueueTarget("Receipt")},
      {"raw", "windows_raw", "", 9100, "Receipt", "", "", QueueTarget("Receipt")},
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
    // The loop moves on after the message is compared, because a failed result has no output for
    // the checks below to read.
    if (!c.want_error.empty()) {
      ASSERT_FALSE(out);
      EXPECT_EQ(out.error().message, c.want_error);
      continue;
    }
    ASSERT_TRUE(out) << out.error().message;
    // The gdi and raw rows leave the start of the name open and fix only its end: for "Receipt" it
    // must end in " (Receipt)".
    if (c.want_name.empty()) {
      EXPECT_TRUE((*out)->Name().ends_with(" (" + c.printer + ")")) << (*out)->Name();
    } else {
      EXPECT_EQ((*out)->Name(), c.want_name);
    }
    // The printer a status check asks is the one the output prints on.
    EXPECT_EQ((*out)->Target(), c.want_target);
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
  // lan_port was not set above, so this is the port that comes out of the default settings.
  EXPECT_EQ(t->Target().port, 9100);
  EXPECT_EQ(t->Timeout(), kTCPTimeout);

  cfg.output_mode = "preview_only";
  auto a = FromConfig(cfg);
  auto b = FromConfig(cfg);
  ASSERT_TRUE(a && b);
  auto* pa = dynamic_cast<PreviewSpooler*>(a->get());
  auto* pb = dynamic_cast<PreviewSpooler*>(b->get());
  ASSERT_TRUE(pa && pb);
  // Each selection is a new object with its own list.
  ASSERT_TRUE(pa->Print(BytesJob("job", "x")).status);
  // One job went to the first object, so a list shared between the two would show up in the
  // second.
  EXPECT_EQ(pa->Printed().size(), 1u);
  EXPECT_TRUE(pb->Printed().empty());
}

}  // namespace
}  // namespace tarnwick::spooler
