// Settings through the web UI: saving, field limits, pairing and disconnecting, and a store that
// cannot write.
#include <gtest/gtest.h>

#include "base/thread.h"
#include "poller/protocol.h"
#include "testing/wait.h"
#include "webui/server.h"
#include "webui/server_testing.h"

namespace tarnwick::webui {
namespace {

using server_testing::Reply;
using server_testing::ServerTest;

// Drives the settings routes of the web UI over HTTP and checks three things after each request:
// the reply, the stored record and side effects such as login item calls or polls sent to the
// store. Table tests put the starting record back before each row, so a row never depends on the
// one above it. Saving needs no poll loop, but a pairing code is tried by the running loop, so the
// pairing tests use a fixture that starts it first. Failed requests are compared with the whole
// earlier record, so a partial save shows up too.
TEST_F(ServerTest, SaveConfig) {
  const config::Config before = store_->Get();
  struct Case {
    const char* name;
    std::string body;
    std::string autostart_error;
    int status;
    std::function<void(const config::Config& stored, const json::Value& reply)> check;
  } cases[] = {
      {"blank token keeps the saved one",
       R"({"auth_token":"","store_url":"https://shop.example/"})", "", 200,
       [](const config::Config& s, const json::Value& r) {
         // The trailing slash is dropped on saving. The URL then equals the store already saved,
         // so the blank token means "keep the old one" and not "clear it".
         EXPECT_EQ(s.auth_token, "secret-token-42");
         EXPECT_EQ(s.store_url, "https://shop.example");
         EXPECT_EQ(r["config"]["store_url"], "https://shop.example");
       }},
      {"spaces-only token keeps the saved one",
       R"({"auth_token":" \t ","store_url":"https://shop.example"})", "", 200,
       [](const config::Config& s, const json::Value&) {
         // Inside the raw string `\t` is a JSON escape, so the server receives space, tab, space.
         // Trimmed, that is empty and counts as a blank token.
         EXPECT_EQ(s.auth_token, "secret-token-42");
       }},
      {"another store without a token clears the token",
       R"({"auth_token":"","store_url":"https://a.example"})", "", 200,
       [](const config::Config& s, const json::Value& r) {
         // A token belongs to one store: changing the URL without giving a new token must drop the
         // saved one, or it would be sent to the new host.
         EXPECT_EQ(s.auth_token, "");
         EXPECT_EQ(s.store_url, "https://a.example");
         EXPECT_EQ(r["config"]["has_token"], false);
       }},
      {"new token stored trimmed", R"({"auth_token":"  fresh-77 ","autostart":true})", "", 200,
       [](const config::Config& s, const json::Value& r) {
         EXPECT_EQ(s.auth_token, "fresh-77");
         EXPECT_EQ(r["config"]["has_token"], true);
         EXPECT_TRUE(s.autostart);
       }},
      {"empty object: a full record of zero values", "{}", "", 200,
       [&](const config::Config& s, const json::Value& r) {
         // A save replaces the record rather than merging into it. With no `store_url` the URL
         // becomes empty, which differs from the saved store, so the token goes as well. Only the
         // device UID is carried over.
         EXPECT_EQ(s.auth_token, "") << "no store, no token";
         EXPECT_EQ(s.device_uid, before.device_uid);
         EXPECT_EQ(s.store_url, "");
         EXPECT_EQ(s.lan_host, "");
         EXPECT_EQ(s.windows_printer_name, "");
         EXPECT_FALSE(s.autostart);
         // From here on, missing fields come back as usable defaults, not as empty or zero: port
         // 9100 and an interval of 5 seconds, for example.
         EXPECT_EQ(s.output_mode, "lan_9100");
         EXPECT_EQ(s.lan_port, 9100);
         EXPECT_EQ(s.poll_interval_sec, 5);
         EXPECT_EQ(s.ui_lang, "en");
         EXPECT_FALSE(r.contains("warning"));
       }},
      {"null body is the zero record", "null", "", 200,
       [](const config::Config& s, const json::Value&) { EXPECT_EQ(s.lan_host, ""); }},
      {"device UID cannot be changed", R"({"device_uid":"agent-evil","lan_host":"10.0.0.9"})", "",
       200,
       [&](const config::Config& s, const json::Value& r) {
         EXPECT_EQ(s.device_uid, before.device_uid);
         EXPECT_EQ(s.lan_host, "10.0.0.9");
         EXPECT_EQ(r["config"]["device_uid"], before.device_uid);
       }},
      {"data after the first value is not read", R"({"lan_host":"10.0.0.8"} trailing junk)", "",
       200, [](const config::Config& s, const json::Value&) { EXPECT_EQ(s.lan_host, "10.0.0.8"); }},
      {"quoted port", R"({"lan_port":"9100"})", "", 400,
       [&](const config::Config& s, const json::Value& r) {
         // A number in quotes is not converted; the wrong type refuses the whole body. The reply
         // is compared as a whole, so an extra key would fail too.
         EXPECT_EQ(r, json::Value({{"code", "invalid_json"},
                                   {"error", "invalid JSON payload"},
                                   {"params", json::Value::object()}}));
         EXPECT_EQ(s, before);
       }},
      {"fractional interval", R"({"poll_interval_sec":2.5})", "", 400, nullptr},
      {"empty body", "", "", 400,
       [](const config::Config&, const json::Value& r) {
         EXPECT_EQ(r["error"], "invalid JSON payload");
       }},
      {"login item fails: stored anyway, with a warning", R"({"autostart":true})",
       "permission denied", 200,
       [](const config::Config& s, const json::Value& r) {
         // The login item is set after the save and its failure does not undo it: the status stays
         // 200, the flag stays stored and the error text becomes the warning.
         EXPECT_TRUE(s.autostart);
         EXPECT_EQ(r["warning"], "permission denied");
         EXPECT_EQ(r["config"]["autostart"], true);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this reset, the row that clears the token would leave the later rows with no saved
    // token to keep or to leak.
    ASSERT_TRUE(store_->Update(before));
    {
      // The inner block releases `mu_` before `Send`, so this thread does not hold it while the
      // server handles the request.
      std::lock_guard lock(mu_);
      autostart_calls_.clear();
      autostart_error_ = c.autostart_error;
    }
    const Reply r = Send("POST", "/api/config", c.body);
    EXPECT_EQ(r.status, c.status);
    // Holds for every row, refused ones included: the page learns that a token exists through
    // `has_token`, never its value.
    EXPECT_EQ(r.body.find("secret-token-42"), std::string::npos);
    const json::Value reply = BodyJson(r);
    const config::Config stored = store_->Get();
    std::lock_guard lock(mu_);
    if (c.status == 200) {
      // The login item follows the stored flag after every successful save.
      EXPECT_EQ(autostart_calls_, std::vector<bool>{stored.autostart});
      EXPECT_EQ(reply["config"], config::PageView(stored));
    } else {
      // A refused body must stop before the login item, or the system setting would differ from
      // the stored flag.
      EXPECT_TRUE(autostart_calls_.empty());
    }
    // Rows that pass `nullptr` leave the function empty and are checked by status and login item
    // calls alone; calling an empty `std::function` would throw.
    if (c.check) c.check(stored, reply);
  }
}

// The next poll after moving to another store must not carry the old store's token anywhere.
TEST_F(ServerTest, SavingAnotherStoreNeverSendsTheOldToken) {
  // The body has a new URL and no token, so the save clears the old token and the next poll has
  // nothing to authenticate with.
  const Reply r = Send("POST", "/api/config", R"({"store_url":"https://other.example"})");
  ASSERT_EQ(r.status, 200);
  (void)poller_->PollOnce({});
  EXPECT_EQ(poller_->Snapshot().state, "unconfigured");
  // Looks through every header of every request, not just `Authorization` or the new host, so the
  // old token is caught wherever it might travel.
  for (const http::Request& request : client_->Requests()) {
    for (const auto& [name, value] : request.headers)
      EXPECT_EQ(value.find("secret-token-42"), std::string::npos) << request.url;
  }

  ASSERT_EQ(Send("POST", "/api/config",
                 R"({"store_url":"https://other.example","auth_token":"other-token"})")
                .status,
            200);
  (void)poller_->PollOnce({});
  const auto polls = client_->RequestsTo("/poll");
  // Exactly one poll in total: the second `PollOnce` sent it, which also shows that the first,
  // unconfigured one sent none.
  ASSERT_EQ(polls.size(), 1u);
  EXPECT_TRUE(polls[0].url.starts_with("https://other.example/"));
  EXPECT_NE(std::find(polls[0].headers.begin(), polls[0].headers.end(),
                      std::pair<std::string, std::string>{"Authorization", "Bearer other-token"}),
            polls[0].headers.end());
}

std::string PairingCode(const std::string& json_text) {
  // A pairing code is the prefix followed by base64 of a JSON text. Taking the text as is lets a
  // test add keys beyond `url` and `token`.
  return "TKPAIR:" + base64::Encode(json_text);
}

std::string PairBody(const std::string& url, const std::string& token) {
  // Two layers of JSON: the inner object is dumped and encoded, then carried as a string in the
  // outer one. Dumping escapes a line break in the URL, so it reaches the server's field check
  // instead of breaking the JSON.
  return json::Dump(json::Value(
      {{"pairing_code", PairingCode(json::Dump(json::Value({{"url", url}, {"token", token}})))}}));
}

// With the poll loop running, so pairing codes are tried with the store: it refuses the token
// "stale", and unreachable.example cannot be reached.
class PairingServerTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    // Installed before the loop starts, because the first poll already needs an answer.
    client_->SetHandler([](StopToken, const http::Request& r) -> Result<http::Response> {
      if (r.url.starts_with("https://unreachable.example")) return Fail("could not connect");
      if (!r.url.ends_with(poller::kPollPath)) return http::Response{200, ""};
      for (const auto& [name, value] : r.headers) {
        if (name == "Authorization" && value == "Bearer stale")
          return http::Response{401, R"({"code":"rest_forbidden"})"};
      }
      return http::Response{200, R"({"printer_name":"Front desk","polling_interval_sec":60})"};
    });
    loop_ = Thread([this](StopToken stop) { poller_->Run(stop); });
    // The loop takes pairing codes once it runs; its first poll shows that it does.
    ASSERT_TRUE(testing::WaitUntil([this] {
      for (const auto& r : client_->Requests())
        if (r.url.ends_with(poller::kPollPath)) return true;
      return false;
    }));
  }
  void TearDown() override {
    // The loop works on the base fixture's `poller_`, so its thread is let go before the base
    // class tears down.
    loop_ = Thread();
    ServerTest::TearDown();
  }

  Thread loop_;
};

// Over-long or multi-line texts are refused whole, never cut, and nothing is stored.
TEST_F(ServerTest, TextFieldLimits) {
  const config::Config before = store_->Get();
  const auto save = [](const std::string& key, const std::string& value) {
    // The unchanged store URL keeps the saved token from being cleared in rows about other fields.
    // In the URL rows `store_url` appears twice, and the expected errors rely on the first pair
    // winning.
    return json::Dump(json::Value({{key, value}, {"store_url", "https://shop.example"}}));
  };
  const auto pair = PairBody;
  // 21 bytes of prefix plus 2048 make 2069, enough to cut both the 2048-byte URL that fits and the
  // 2049-byte one that does not.
  const std::string long_url = "https://shop.example/" + std::string(2048, 'u');
  // 63 bytes is the longest label DNS allows, so four of them with three dots give 4 * 63 + 3 =
  // 255 bytes without breaking the label rule. One more `h` makes 256, and the length is what gets
  // reported.
  const std::string label(63, 'h');
  const std::string long_host = label + "." + label + "." + label + "." + label;  // 255 bytes
  // The NUL row passes its length, 10, explicitly: 8 bytes of address, the NUL and `x`. Without it
  // the string would end at the NUL and look like a valid host. A trailing line break is trimmed
  // and saved, while one inside the token is refused.
  struct Case {
    const char* name;
    std::string path, body;
    std::string error;  // empty: saved
    std::string field;
    std::string limit;  // "" for a field that is not too long
  } cases[] = {
      {"URL at the limit", "/api/config", save("store_url", long_url.substr(0, 2048)), "", "", ""},
      {"URL over the limit", "/api/config", save("store_url", long_url.substr(0, 2049)),
       "store URL is too long (at most 2048 bytes)", "store_url", "2048"},
      {"token over the limit", "/api/config", save("auth_token", std::string(4097, 't')),
       "store token is too long (at most 4096 bytes)", "auth_token", "4096"},
      {"token with a line break", "/api/config", save("auth_token", "tok\r\nX-Evil: 1"),
       "store token contains a control character (such as a line break)", "auth_token", ""},
      {"token with a trailing line break", "/api/config", save("auth_token", "tok-7\n"), "", "",
       ""},
      {"host at the limit", "/api/config", save("lan_host", long_host), "", "", ""},
      {"host over the limit", "/api/config", save("lan_host", long_host + "h"),
       "printer host is too long (at most 255 bytes)", "lan_host", "255"},
      {"host with NUL", "/api/config", save("lan_host", std::string("10.0.0.1\0x", 10)),
       "printer host contains a control character (such as a line break)", "lan_host", ""},
      {"host with a port", "/api/config", save("lan_host", "10.0.0.1:9100"),
       "printer host is not an IP address or host name", "lan_host", ""},
      {"queue over the limit", "/api/config", save("windows_printer_name", std::string(256, 'q')),
       "printer queue name is too long (at most 255 bytes)", "windows_printer_name", "255"},
      {"paired token over the limit", "/api/pair",
       pair("https://a.example", std::string(5000, 't')),
       "store token is too long (at most 4096 bytes)", "auth_token", "4096"},
      {"paired URL with a line break", "/api/pair", pair("https://a.example/\nx", "t"),
       "store URL contains a control character (such as a line break)", "store_url", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(store_->Update(before));
    const Reply r = Send("POST", c.path, c.body);
    if (c.error.empty()) {
      EXPECT_EQ(r.status, 200) << r.body;
      EXPECT_NE(store_->Get(), before);
    } else {
      EXPECT_EQ(r.status, 400);
      json::Value params = {{"field", c.field}};
      // The limit is sent as a string and only for too-long fields; its absence is also what
      // selects `field_invalid` below.
      if (!c.limit.empty()) params["limit"] = c.limit;
      EXPECT_EQ(BodyJson(r),
                json::Value({{"code", c.limit.empty() ? "field_invalid" : "field_too_long"},
                             {"error", c.error},
                             {"field", c.field},
                             {"params", params}}));
      EXPECT_EQ(store_->Get(), before);
    }
  }
}

TEST_F(PairingServerTest, PairAndDisconnect) {
  const config::Config before = store_->Get();
  const std::string code =
      PairingCode(R"({"v":1,"url":"https://new.example/","token":"tok-9","name":"Front desk"})");
  Reply r = Send("POST", "/api/pair", json::Dump(json::Value({{"pairing_code", code}})));
  EXPECT_EQ(r.status, 200);
  json::Value reply = BodyJson(r);
  EXPECT_EQ(reply["paired_name"], "Front desk");
  config::Config stored = store_->Get();
  EXPECT_EQ(stored.store_url, "https://new.example");
  EXPECT_EQ(stored.auth_token, "tok-9");
  // Putting the old URL and token into a copy of the stored record leaves any other changed field
  // as the only possible difference.
  config::Config rest = stored;
  rest.store_url = before.store_url;
  rest.auth_token = before.auth_token;
  EXPECT_EQ(rest, before) << "pairing changes only the URL and the token";
  EXPECT_EQ(reply["config"], config::PageView(stored));
  EXPECT_TRUE(autostart_calls_.empty()) << "pairing does not touch the login item";

  // The new pairing is the baseline for the bad codes: each must leave it in place, not fall back
  // to the settings before it.
  const config::Config paired = store_->Get();
  struct Bad {
    std::string body;
    std::string error_start;
  } bad[] = {
      {R"({"pairing_code":"TKPAIR:!!!"})", ""},
      {R"({"pairing_code":42})", "invalid JSON payload"},
      {"", "invalid JSON payload"},
      {"null", ""},  // an empty code, refused by the pairing rules
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.body);
    r = Send("POST", "/api/pair", b.body);
    EXPECT_EQ(r.status, 400);
    reply = BodyJson(r);
    ASSERT_TRUE(reply.contains("error"));
    EXPECT_TRUE(reply["error"].get<std::string>().starts_with(b.error_start));
    // An empty `error_start` matches any text, so this line is what makes those rows demand a
    // message.
    EXPECT_FALSE(reply["error"].get<std::string>().empty());
    EXPECT_EQ(store_->Get(), paired);
  }

  // The body is not JSON and the request still succeeds, so disconnecting does not depend on what
  // is sent with it.
  r = Send("POST", "/api/disconnect", "ignored");
  EXPECT_EQ(r.status, 200);
  reply = BodyJson(r);
  EXPECT_EQ(reply["config"]["store_url"], "");
  EXPECT_EQ(reply["config"]["has_token"], false);
  stored = store_->Get();
  EXPECT_EQ(stored.store_url, "");
  EXPECT_EQ(stored.auth_token, "");
  // Disconnecting removes the store's URL and token only; the device's identity and printer setup
  // stay for the next pairing.
  EXPECT_EQ(stored.device_uid, before.device_uid);
  EXPECT_EQ(stored.output_mode, before.output_mode);
  EXPECT_EQ(stored.lan_host, before.lan_host);
  EXPECT_EQ(stored.windows_printer_name, before.windows_printer_name);
}

// A code the store refused, or could not be asked about, changes nothing, and the reply names the
// pairing that stays.
TEST_F(PairingServerTest, ACodeTheStoreDoesNotAcceptKeepsThePairing) {
  const config::Config before = store_->Get();
  // The first row gets an HTTP answer, so its params carry the status, "401". The second never
  // reaches the store, so `http_status` must be absent, which comparing whole replies checks.
  struct Case {
    const char* name;
    std::string url, token;
    json::Value reply;
  } cases[] = {
      {"refused",
       "https://new.example",
       "stale",
       {{"code", "pairing_failed"},
        {"error", R"(pairing not saved: poll HTTP 401: {"code":"rest_forbidden"})"},
        {"params",
         {{"host", "new.example"},
          {"http_status", "401"},
          {"reason", "token_refused"},
          {"kept", "shop.example"}}}}},
      {"unreachable",
       "https://unreachable.example",
       "tok-1",
       {{"code", "pairing_failed"},
        {"error", "pairing not saved: poll request failed: could not connect"},
        {"params",
         {{"host", "unreachable.example"},
          {"reason", "store_unreachable"},
          {"kept", "shop.example"}}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Reply r = Send("POST", "/api/pair", PairBody(c.url, c.token));
    EXPECT_EQ(r.status, 502);
    EXPECT_EQ(BodyJson(r), c.reply);
    EXPECT_EQ(store_->Get(), before);
  }
}

// Uses the plain fixture, where nothing runs the poller. The reply is 503 rather than 502, telling
// "never tried" from "tried and not accepted".
TEST_F(ServerTest, WithoutThePollLoopACodeIsNotTried) {
  const config::Config before = store_->Get();
  const Reply r = Send("POST", "/api/pair", PairBody("https://new.example", "tok-9"));
  EXPECT_EQ(r.status, 503);
  EXPECT_EQ(BodyJson(r), json::Value({{"code", "pairing_not_tried"},
                                      {"error", "pairing code not tried: the agent is not polling"},
                                      {"params", {{"kept", "shop.example"}}}}));
  EXPECT_EQ(store_->Get(), before);
}

TEST_F(PairingServerTest, StoreFailuresLeaveTheSettings) {
  const config::Config before = store_->Get();
  // Broken only after `before` is read and the loop is running, so the pairing code is accepted by
  // the store and fails at the save, not earlier with 502 or 503.
  BreakStore();
  const std::string code = PairingCode(R"({"url":"https://x.example","token":"t"})");
  const std::pair<std::string, std::string> requests[] = {
      {"/api/config", R"({"lan_host":"10.1.1.1","autostart":true})"},
      {"/api/pair", json::Dump(json::Value({{"pairing_code", code}}))},
      {"/api/disconnect", ""},
  };
  for (const auto& [path, body] : requests) {
    SCOPED_TRACE(path);
    const Reply r = Send("POST", path, body);
    EXPECT_EQ(r.status, 500);
    const json::Value reply = BodyJson(r);
    EXPECT_EQ(reply.size(), 3u);
    EXPECT_FALSE(reply.value("error", "").empty()) << r.body;
    EXPECT_EQ(reply["code"], "settings_not_saved");
    // `Get` must still return the old record: a failed write may not leave the new values in use
    // in memory.
    EXPECT_EQ(store_->Get(), before);
  }
  // The first body asks for `autostart`, so an empty list shows that the login item is not touched
  // until the save has succeeded.
  EXPECT_TRUE(autostart_calls_.empty());
}

}  // namespace
}  // namespace tarnwick::webui
