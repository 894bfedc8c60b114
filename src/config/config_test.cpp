#include "config/config.h"

#include <gtest/gtest.h>

#include "testing/pattern.h"

namespace tarnwick::config {

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in Config's own
// namespace, outside the unnamed one. Failed comparisons then print both records as JSON.
void PrintTo(const Config& c, std::ostream* os) { *os << json::Encode(c); }

namespace {

// A fixed, non-blank UID keeps Sanitize from generating a random one, which would make
// whole-record comparisons fail.
Config Base() {
  Config c;
  c.device_uid = "agent-test-00000000";
  return c;
}

TEST(Sanitize, FieldRules) {
  struct Case {
    const char* name;
    // Plain function pointers are enough because the lambdas in the table capture nothing.
    void (*edit)(Config&);
    void (*want)(Config&);
    // False only for "Token: Bearer v": the first pass has already gone by the Bearer entries when
    // it strips "Token:", so a second pass would remove "Bearer " as well.
    bool stable = true;  // a second pass changes nothing
  };
  const Case kCases[] = {
      {"url blanks and trailing slashes",
       [](Config& c) { c.store_url = "  https://shop.example//  "; },
       [](Config& c) { c.store_url = "https://shop.example"; }},
      {"url of only slashes", [](Config& c) { c.store_url = "///"; },
       [](Config& c) { c.store_url = ""; }},
      {"Bearer prefix", [](Config& c) { c.auth_token = " Bearer  tok123 "; },
       [](Config& c) { c.auth_token = "tok123"; }},
      {"Token: prefix", [](Config& c) { c.auth_token = "Token: tok123"; },
       [](Config& c) { c.auth_token = "tok123"; }},
      {"token: prefix", [](Config& c) { c.auth_token = "token:tok123"; },
       [](Config& c) { c.auth_token = "tok123"; }},
      {"bearer then Token: both removed", [](Config& c) { c.auth_token = "bearer Token: v"; },
       [](Config& c) { c.auth_token = "v"; }},
      {"Token: then Bearer keeps Bearer", [](Config& c) { c.auth_token = "Token: Bearer v"; },
       [](Config& c) { c.auth_token = "Bearer v"; }, false},
      {"BEARER is not a prefix", [](Config& c) { c.auth_token = "BEARER v"; },
       [](Config& c) { c.auth_token = "BEARER v"; }},
      {"device uid trimmed", [](Config& c) { c.device_uid = "  my-uid \t"; },
       [](Config& c) { c.device_uid = "my-uid"; }},
      {"mode in capitals", [](Config& c) { c.output_mode = "PREVIEW_ONLY"; },
       [](Config& c) { c.output_mode = "lan_9100"; }},
      {"mode with a blank", [](Config& c) { c.output_mode = " windows_raw"; },
       [](Config& c) { c.output_mode = "lan_9100"; }},
      {"mode windows_gdi kept", [](Config& c) { c.output_mode = "windows_gdi"; },
       [](Config& c) { c.output_mode = "windows_gdi"; }},
      {"mode preview_only kept", [](Config& c) { c.output_mode = "preview_only"; },
       [](Config& c) { c.output_mode = "preview_only"; }},
      {"host and printer trimmed",
       [](Config& c) {
         c.lan_host = " 10.0.0.5 ";
         c.windows_printer_name = "\tReceipt ";
       },
       [](Config& c) {
         c.lan_host = "10.0.0.5";
         c.windows_printer_name = "Receipt";
       }},
      {"port 0", [](Config& c) { c.lan_port = 0; }, [](Config& c) { c.lan_port = 9100; }},
      {"port -1", [](Config& c) { c.lan_port = -1; }, [](Config& c) { c.lan_port = 9100; }},
      {"port 65536", [](Config& c) { c.lan_port = 65536; }, [](Config& c) { c.lan_port = 9100; }},
      {"port 1", [](Config& c) { c.lan_port = 1; }, [](Config& c) { c.lan_port = 1; }},
      {"port 65535", [](Config& c) { c.lan_port = 65535; }, [](Config& c) { c.lan_port = 65535; }},
      {"interval 0", [](Config& c) { c.poll_interval_sec = 0; },
       [](Config& c) { c.poll_interval_sec = 5; }},
      {"interval 1", [](Config& c) { c.poll_interval_sec = 1; },
       [](Config& c) { c.poll_interval_sec = 5; }},
      {"interval 2", [](Config& c) { c.poll_interval_sec = 2; },
       [](Config& c) { c.poll_interval_sec = 2; }},
      {"interval 60", [](Config& c) { c.poll_interval_sec = 60; },
       [](Config& c) { c.poll_interval_sec = 60; }},
      {"interval 61", [](Config& c) { c.poll_interval_sec = 61; },
       [](Config& c) { c.poll_interval_sec = 60; }},
      {"lang zh kept", [](Config& c) { c.ui_lang = "zh"; }, [](Config& c) { c.ui_lang = "zh"; }},
      {"lang ZH", [](Config& c) { c.ui_lang = "ZH"; }, [](Config& c) { c.ui_lang = "en"; }},
      {"lang fr", [](Config& c) { c.ui_lang = "fr"; }, [](Config& c) { c.ui_lang = "en"; }},
      {"autostart kept", [](Config& c) { c.autostart = true; },
       [](Config& c) { c.autostart = true; }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Config in = Base();
    c.edit(in);
    // Expectations start from a fresh base instead of the edited input, so a case must state the
    // cleaned value itself, and an unintended change to another field shows up as a difference.
    Config want = Base();
    c.want(want);
    EXPECT_EQ(Sanitize(in), want);
    if (c.stable) {
      EXPECT_EQ(Sanitize(Sanitize(in)), want) << "sanitising twice changes nothing";
    }
  }
}

TEST(Sanitize, BlankDeviceUIDGetsRandomOneWithoutHostPart) {
  Config in = Base();
  in.device_uid = "   ";
  const std::string uid = Sanitize(in).device_uid;
  EXPECT_TRUE(testing::WholeMatch(uid, "agent-[0-9a-f]{8}")) << uid;
}

// The limit counts kept characters only: "Johns-MacBook-Pro.local" loses its dot and is then cut
// to the 16 characters "johns-macbook-pr". Letters outside ASCII are dropped byte by byte, so an
// accented letter leaves no remnant, and a name made only of such letters falls back to "pos".
TEST(SanitizeUID, HostParts) {
  struct Case {
    std::string_view in, want;
  };
  const Case kCases[] = {
      {"Johns-MacBook-Pro.local", "johns-macbook-pr"},
      {"POS_01 front", "pos01front"},
      {"short", "short"},
      {"exactly-sixteen-", "exactly-sixteen-"},
      {"seventeen-chars-x", "seventeen-chars-"},
      {"\xE5\x89\x8D\xE5\x8F\xB0", "pos"},  // only non-ASCII letters
      {"caf\xC3\xA9-1", "caf-1"},
      {"", "pos"},
      {"...", "pos"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(SanitizeUid(c.in), c.want);
  }
}

TEST(RandomHex, LowerCaseDigitsOfRequestedLength) {
  EXPECT_TRUE(testing::WholeMatch(RandomHex(4), "[0-9a-f]{8}"));
  EXPECT_TRUE(testing::WholeMatch(RandomHex(16), "[0-9a-f]{32}"));
  EXPECT_NE(RandomHex(16), RandomHex(16));
}

TEST(Default, DocumentedValuesAndGeneratedUID) {
  const Config c = Default();
  EXPECT_EQ(c.store_url, "");
  EXPECT_EQ(c.auth_token, "");
  EXPECT_EQ(c.output_mode, "lan_9100");
  EXPECT_EQ(c.lan_port, 9100);
  EXPECT_EQ(c.poll_interval_sec, 5);
  EXPECT_FALSE(c.autostart);
  EXPECT_EQ(c.ui_lang, "en");
  EXPECT_TRUE(testing::WholeMatch(c.device_uid, "agent-[a-z0-9-]{1,16}-[0-9a-f]{8}"))
      << c.device_uid;
  EXPECT_NE(Default().device_uid, c.device_uid);
}

// One case has both values and the others lack one of them, either empty or only white space, so
// neither value is enough alone.
TEST(IsConfigured, NeedsTrimmedURLAndToken) {
  struct Case {
    std::string url, token;
    bool want;
  };
  const Case kCases[] = {
      {"https://s", "t", true}, {"", "t", false},           {"https://s", "", false},
      {" \t", "t", false},      {"https://s", "  ", false},
  };
  for (const Case& c : kCases) {
    // The trace joins both inputs with a bar, so a failing case can be told apart even when one of
    // them is blank.
    SCOPED_TRACE(c.url + "|" + c.token);
    Config cfg;
    cfg.store_url = c.url;
    cfg.auth_token = c.token;
    EXPECT_EQ(cfg.IsConfigured(), c.want);
  }
}

}  // namespace
}  // namespace tarnwick::config
