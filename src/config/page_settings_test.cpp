// The settings as the local page sees and saves them, and the page's changes to the store.
#include <gtest/gtest.h>

#include <string>

#include "base/json.h"
#include "config/config.h"
#include "testing/files.h"
#include "testing/temp_dir.h"

namespace tarnwick::config {
namespace {

// Every field differs from what Default gives, so a test notices when a field is dropped or reset.
// The URL carries <, > and & to exercise the JSON escaping.
Config Sample() {
  Config c;
  c.store_url = "https://shop.example/<a>&b";
  c.auth_token = "tok-1";
  c.device_uid = "agent-box-0a1b2c3d";
  c.output_mode = "windows_raw";
  c.lan_host = "10.0.0.5";
  c.lan_port = 9101;
  c.windows_printer_name = "Front";
  c.poll_interval_sec = 7;
  c.autostart = true;
  c.ui_lang = "zh";
  return c;
}

// The page reads these bytes; the member order and escaping are part of the API.
TEST(PageView, ExactBytesWithTheTokenAsAFlag) {
  // The token itself must not show up in these bytes; the page learns only that one is set.
  EXPECT_EQ(json::Dump(PageView(Sample())),
            R"({"store_url":"https://shop.example/\u003ca\u003e\u0026b","has_token":true,)"
            R"("device_uid":"agent-box-0a1b2c3d","output_mode":"windows_raw",)"
            R"("lan_host":"10.0.0.5","lan_port":9101,"windows_printer_name":"Front",)"
            R"("poll_interval_sec":7,"autostart":true,"ui_lang":"zh"})");
  Config no_token = Sample();
  no_token.auth_token.clear();
  EXPECT_EQ(PageView(no_token)["has_token"], false);
}

TEST(SettingsSave, DecodesOnlyWhatThePageSaves) {
  struct Case {
    const char* name;
    std::string body;
    // Comparing the encoded record checks every field at once, including those that must have
    // stayed at zero.
    std::string want;  // the decoded record, encoded
  } const cases[] = {
      {"missing keys give zero values", R"({"lan_host":"h"})",
       R"({"store_url":"","auth_token":"","device_uid":"","output_mode":"","lan_host":"h",)"
       R"("lan_port":0,"windows_printer_name":"","poll_interval_sec":0,"autostart":false,)"
       R"("ui_lang":""})"},
      {"device UID and view-only keys are ignored, even of the wrong type",
       R"({"device_uid":5,"has_token":"x","AUTH_TOKEN":"t","Lan_Port":9})",
       R"({"store_url":"","auth_token":"t","device_uid":"","output_mode":"","lan_host":"",)"
       R"("lan_port":9,"windows_printer_name":"","poll_interval_sec":0,"autostart":false,)"
       R"("ui_lang":""})"},
  };
  // The second case also shows that keys match in any case: "AUTH_TOKEN" and "Lan_Port" are
  // decoded, while the number under "device_uid" is skipped without a type error.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SettingsSave body;
    ASSERT_TRUE(json::DecodeFirst(c.body, body));
    EXPECT_EQ(json::Encode(static_cast<const Config&>(body)), c.want);
  }
  SettingsSave body;
  EXPECT_FALSE(json::DecodeFirst(R"({"lan_port":"9"})", body)) << "a saved field keeps its type";
}

class PageChangesTest : public ::testing::Test {
 protected:
  // Declared before store_ because members are built in this order and the store's path is taken
  // from it; it is also destroyed after the store.
  const testing::TempDir tmp_{"tarnwick-page"};
  Store store_{tmp_.Str() + "/config.json", Sample()};
};

TEST_F(PageChangesTest, SaveReplacesTheRecordButKeepsABlankTokenAndTheUID) {
  const struct {
    const char* token;
    const char* want;
  } cases[] = {{"", "tok-1"}, {" \t", "tok-1"}, {" Bearer tok-2 ", "tok-2"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.token);
    // Puts tok-1 back, since the last case may have left another token behind.
    ASSERT_TRUE(store_.Update(Sample()));
    SettingsSave body;
    body.auth_token = c.token;
    body.device_uid = "agent-other-00000000";  // never decoded from a body, and never applied
    body.store_url = Sample().store_url;
    // The fields not set here stay at their zero values. The saved port therefore must not be the
    // sample's 9101, which tells replacing the record from patching it.
    body.lan_host = "printer";
    auto saved = SaveFromPage(store_, body);
    ASSERT_TRUE(saved) << saved.error().message;
    // Expected is the body after the same clean-up the store applies, with the two fields that do
    // not simply follow the body filled in by hand.
    Config want = Sanitize(body);
    want.auth_token = c.want;
    want.device_uid = Sample().device_uid;
    EXPECT_EQ(*saved, want);
    // The returned record and the one kept in memory are checked separately, as Modify hands back
    // a copy.
    EXPECT_EQ(store_.Get(), want);
  }
}

// The saved token was issued by the saved store; sending it to another address would hand it over.
TEST_F(PageChangesTest, ChangingTheStoreWithoutANewTokenClearsTheToken) {
  const struct {
    const char* url;
    const char* token;
    const char* want;
  } cases[] = {
      {" https://shop.example/<a>&b// ", "", "tok-1"},  // the same store once sanitised
      {"https://other.example", "", ""},
      {"https://other.example", " \t", ""},
      {"", "", ""},
      {"https://other.example", "tok-2", "tok-2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.url) + " / " + c.token);
    // Each case starts again from the sample's URL and tok-1, whatever the one before it saved.
    ASSERT_TRUE(store_.Update(Sample()));
    SettingsSave body;
    body.store_url = c.url;
    body.auth_token = c.token;
    auto saved = SaveFromPage(store_, body);
    ASSERT_TRUE(saved) << saved.error().message;
    EXPECT_EQ(saved->auth_token, c.want);
    EXPECT_EQ(store_.Get().auth_token, c.want);
  }
}

// The whole record is compared after each step, so a change to the printer settings or the device
// UID would fail the test too.
TEST_F(PageChangesTest, PairAndDisconnectTouchOnlyURLAndToken) {
  auto paired = Pair(store_, "https://new.example", "tok-9");
  ASSERT_TRUE(paired) << paired.error().message;
  Config want = Sample();
  want.store_url = "https://new.example";
  want.auth_token = "tok-9";
  EXPECT_EQ(*paired, want);

  // Runs on the paired store, so it removes the values Pair has just written, and want is carried
  // on from the first half.
  auto gone = Disconnect(store_);
  ASSERT_TRUE(gone) << gone.error().message;
  want.store_url.clear();
  want.auth_token.clear();
  EXPECT_EQ(*gone, want);
}

// A refused value is the caller's fault (Invalid) and stores nothing; a failed write is not.
TEST_F(PageChangesTest, RefusalsAndWriteFailuresHaveTheirKinds) {
  SettingsSave long_host;
  // 256 bytes is one over the limit. The single label is also longer than a host name allows, but
  // the length is checked first, so the message speaks of the length.
  long_host.lan_host = std::string(256, 'h');
  auto refused = SaveFromPage(store_, long_host);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, ErrorKind::Invalid);
  EXPECT_EQ(refused.error().message, "printer host is too long (at most 255 bytes)");

  // The line break is inside the URL, where trimming cannot remove it.
  refused = Pair(store_, "https://a.example/\nx", "t");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, ErrorKind::Invalid);
  // Both calls were refused before Modify was reached, so the sample is still the current record.
  EXPECT_EQ(store_.Get(), Sample());

  // The store's folder is a regular file here, so MakeDirs fails and no write is attempted.
  testing::WriteFile(tmp_.Str() + "/blocker", "not a folder");
  Store blocked(tmp_.Str() + "/blocker/config.json", Sample());
  auto failed = Disconnect(blocked);
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().kind, ErrorKind::Invalid);
  EXPECT_EQ(blocked.Get(), Sample());
}

}  // namespace
}  // namespace tarnwick::config
