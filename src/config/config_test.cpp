#include "config/config.h"

#include <gtest/gtest.h>

#include <regex>

namespace tarnwick::config {

void PrintTo(const Config& c, std::ostream* os) { *os << json::Encode(c); }

namespace {

Config base() {
  Config c;
  c.DeviceUID = "agent-test-00000000";
  return c;
}

TEST(Sanitize, FieldRules) {
  struct Case {
    const char* name;
    void (*edit)(Config&);
    void (*want)(Config&);
    bool stable = true;  // a second pass changes nothing
  };
  const Case kCases[] = {
      {"url blanks and trailing slashes",
       [](Config& c) { c.StoreURL = "  https://shop.example//  "; },
       [](Config& c) { c.StoreURL = "https://shop.example"; }},
      {"url of only slashes", [](Config& c) { c.StoreURL = "///"; },
       [](Config& c) { c.StoreURL = ""; }},
      {"Bearer prefix", [](Config& c) { c.AuthToken = " Bearer  tok123 "; },
       [](Config& c) { c.AuthToken = "tok123"; }},
      {"Token: prefix", [](Config& c) { c.AuthToken = "Token: tok123"; },
       [](Config& c) { c.AuthToken = "tok123"; }},
      {"token: prefix", [](Config& c) { c.AuthToken = "token:tok123"; },
       [](Config& c) { c.AuthToken = "tok123"; }},
      {"bearer then Token: both removed", [](Config& c) { c.AuthToken = "bearer Token: v"; },
       [](Config& c) { c.AuthToken = "v"; }},
      {"Token: then Bearer keeps Bearer", [](Config& c) { c.AuthToken = "Token: Bearer v"; },
       [](Config& c) { c.AuthToken = "Bearer v"; }, false},
      {"BEARER is not a prefix", [](Config& c) { c.AuthToken = "BEARER v"; },
       [](Config& c) { c.AuthToken = "BEARER v"; }},
      {"device uid trimmed", [](Config& c) { c.DeviceUID = "  my-uid \t"; },
       [](Config& c) { c.DeviceUID = "my-uid"; }},
      {"mode in capitals", [](Config& c) { c.OutputMode = "PREVIEW_ONLY"; },
       [](Config& c) { c.OutputMode = "lan_9100"; }},
      {"mode with a blank", [](Config& c) { c.OutputMode = " windows_raw"; },
       [](Config& c) { c.OutputMode = "lan_9100"; }},
      {"mode windows_gdi kept", [](Config& c) { c.OutputMode = "windows_gdi"; },
       [](Config& c) { c.OutputMode = "windows_gdi"; }},
      {"mode preview_only kept", [](Config& c) { c.OutputMode = "preview_only"; },
       [](Config& c) { c.OutputMode = "preview_only"; }},
      {"host and printer trimmed",
       [](Config& c) {
         c.LANHost = " 10.0.0.5 ";
         c.WindowsPrinterName = "\tReceipt ";
       },
       [](Config& c) {
         c.LANHost = "10.0.0.5";
         c.WindowsPrinterName = "Receipt";
       }},
      {"port 0", [](Config& c) { c.LANPort = 0; }, [](Config& c) { c.LANPort = 9100; }},
      {"port -1", [](Config& c) { c.LANPort = -1; }, [](Config& c) { c.LANPort = 9100; }},
      {"port 65536", [](Config& c) { c.LANPort = 65536; }, [](Config& c) { c.LANPort = 9100; }},
      {"port 1", [](Config& c) { c.LANPort = 1; }, [](Config& c) { c.LANPort = 1; }},
      {"port 65535", [](Config& c) { c.LANPort = 65535; }, [](Config& c) { c.LANPort = 65535; }},
      {"interval 0", [](Config& c) { c.PollIntervalSec = 0; },
       [](Config& c) { c.PollIntervalSec = 5; }},
      {"interval 1", [](Config& c) { c.PollIntervalSec = 1; },
       [](Config& c) { c.PollIntervalSec = 5; }},
      {"interval 2", [](Config& c) { c.PollIntervalSec = 2; },
       [](Config& c) { c.PollIntervalSec = 2; }},
      {"interval 60", [](Config& c) { c.PollIntervalSec = 60; },
       [](Config& c) { c.PollIntervalSec = 60; }},
      {"interval 61", [](Config& c) { c.PollIntervalSec = 61; },
       [](Config& c) { c.PollIntervalSec = 60; }},
      {"lang zh kept", [](Config& c) { c.UILang = "zh"; }, [](Config& c) { c.UILang = "zh"; }},
      {"lang ZH", [](Config& c) { c.UILang = "ZH"; }, [](Config& c) { c.UILang = "en"; }},
      {"lang fr", [](Config& c) { c.UILang = "fr"; }, [](Config& c) { c.UILang = "en"; }},
      {"autostart kept", [](Config& c) { c.Autostart = true; },
       [](Config& c) { c.Autostart = true; }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Config in = base();
    c.edit(in);
    Config want = base();
    c.want(want);
    EXPECT_EQ(sanitize(in), want);
    if (c.stable) {
      EXPECT_EQ(sanitize(sanitize(in)), want) << "sanitising twice changes nothing";
    }
  }
}

TEST(Sanitize, BlankDeviceUIDGetsRandomOneWithoutHostPart) {
  Config in = base();
  in.DeviceUID = "   ";
  const std::string uid = sanitize(in).DeviceUID;
  EXPECT_TRUE(std::regex_match(uid, std::regex("agent-[0-9a-f]{8}"))) << uid;
}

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
    EXPECT_EQ(sanitizeUID(c.in), c.want);
  }
}

TEST(RandomHex, LowerCaseDigitsOfRequestedLength) {
  EXPECT_TRUE(std::regex_match(randomHex(4), std::regex("[0-9a-f]{8}")));
  EXPECT_TRUE(std::regex_match(randomHex(16), std::regex("[0-9a-f]{32}")));
  EXPECT_NE(randomHex(16), randomHex(16));
}

TEST(Default, DocumentedValuesAndGeneratedUID) {
  const Config c = Default();
  EXPECT_EQ(c.StoreURL, "");
  EXPECT_EQ(c.AuthToken, "");
  EXPECT_EQ(c.OutputMode, "lan_9100");
  EXPECT_EQ(c.LANPort, 9100);
  EXPECT_EQ(c.PollIntervalSec, 5);
  EXPECT_FALSE(c.Autostart);
  EXPECT_EQ(c.UILang, "en");
  EXPECT_TRUE(std::regex_match(c.DeviceUID, std::regex("agent-[a-z0-9-]{1,16}-[0-9a-f]{8}")))
      << c.DeviceUID;
  EXPECT_NE(Default().DeviceUID, c.DeviceUID);
}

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
    SCOPED_TRACE(c.url + "|" + c.token);
    Config cfg;
    cfg.StoreURL = c.url;
    cfg.AuthToken = c.token;
    EXPECT_EQ(cfg.IsConfigured(), c.want);
  }
}

}  // namespace
}  // namespace tarnwick::config
