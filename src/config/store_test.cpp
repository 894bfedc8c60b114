/*
 * Exercises the settings store against real files in the fixture's folder: where the file lies,
 * what loading accepts, the exact bytes an update writes, and what remains after a failure. Most
 * tests change a Store and then load the same file again, so that memory and disk are compared as
 * whole records. Failures are forced by putting a folder or a regular file where the other kind is
 * needed. Two tests run several threads on one store to check its locking.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <vector>

#include "base/thread.h"
#include "config/config.h"
#include "config/store_testing.h"
#include "files/files.h"
#include "platform/platform.h"
#include "testing/files.h"
#include "testing/pattern.h"

namespace tarnwick::config {

// GoogleTest finds this by argument-dependent lookup, so it must be in Config's own namespace and
// not in the unnamed one. A failed comparison then prints JSON.
void PrintTo(const Config& c, std::ostream* os) { *os << json::Encode(c); }

namespace {

namespace fs = std::filesystem;

using testing::ModeOf;
using testing::ReadFile;
using testing::WriteFile;

// The middle part comes from the host name and the end is eight hex digits, as in
// "agent-box-0a1b2c3d".
const std::string kGeneratedUID("agent-[a-z0-9-]{1,16}-[0-9a-f]{8}");

TEST_F(StoreTest, DefaultPathFollowsConfigDir) {
  auto p = DefaultPath();
  ASSERT_TRUE(p);
  EXPECT_EQ(*p, dir_ + "/xdg/TarnwickAgent/config.json");
}

TEST_F(StoreTest, MissingFileGivesDefaultsAndWritesNothing) {
  // An empty path selects DefaultPath.
  auto store = LoadStore("");
  ASSERT_TRUE(store);
  EXPECT_EQ(store->Path(), dir_ + "/xdg/TarnwickAgent/config.json");
  const Config c = store->Get();
  EXPECT_EQ(c.output_mode, "lan_9100");
  EXPECT_EQ(c.lan_port, 9100);
  EXPECT_EQ(c.poll_interval_sec, 5);
  EXPECT_EQ(c.ui_lang, "en");
  EXPECT_FALSE(c.autostart);
  EXPECT_EQ(c.store_url, "");
  EXPECT_EQ(c.auth_token, "");
  EXPECT_TRUE(testing::WholeMatch(c.device_uid, kGeneratedUID)) << c.device_uid;
  // Not even the folder may appear, since folders are made only when a change is saved.
  EXPECT_FALSE(fs::exists(dir_ + "/xdg"));
}

TEST_F(StoreTest, LoadDecodesAndSanitises) {
  struct Case {
    const char* name;
    std::string content;
    // A plain function pointer, so the checks below are lambdas without captures.
    void (*check)(const Config&);
  };
  const Case kCases[] = {
      {"all fields",
       R"({"store_url":" https://shop.example// ","auth_token":"Bearer abc","device_uid":"dev-1",)"
       R"("output_mode":"preview_only","lan_host":" 10.0.0.9 ","lan_port":9101,)"
       R"("windows_printer_name":" Q ","poll_interval_sec":7,"autostart":true,"ui_lang":"zh"})",
       [](const Config& c) {
         EXPECT_EQ(c.store_url, "https://shop.example");
         EXPECT_EQ(c.auth_token, "abc");
         EXPECT_EQ(c.device_uid, "dev-1");
         EXPECT_EQ(c.output_mode, "preview_only");
         EXPECT_EQ(c.lan_host, "10.0.0.9");
         EXPECT_EQ(c.lan_port, 9101);
         EXPECT_EQ(c.windows_printer_name, "Q");
         EXPECT_EQ(c.poll_interval_sec, 7);
         EXPECT_TRUE(c.autostart);
         EXPECT_EQ(c.ui_lang, "zh");
       }},
      {"byte-order mark", "\xEF\xBB\xBF{\"lan_host\":\"p\",\"device_uid\":\"d\"}",
       [](const Config& c) {
         EXPECT_EQ(c.lan_host, "p");
         EXPECT_EQ(c.device_uid, "d");
       }},
      {"keys in other case, unknown keys ignored",
       R"({"LAN_HOST":"p","Extra":[1,2],"UI_Lang":"zh"})",
       [](const Config& c) {
         EXPECT_EQ(c.lan_host, "p");
         EXPECT_EQ(c.ui_lang, "zh");
       }},
      {"null members keep defaults", R"({"lan_port":null,"output_mode":null,"device_uid":null})",
       [](const Config& c) {
         // A null leaves the member as Default set it, so the generated device UID keeps its host
         // part here.
         EXPECT_EQ(c.lan_port, 9100);
         EXPECT_EQ(c.output_mode, "lan_9100");
         EXPECT_TRUE(testing::WholeMatch(c.device_uid, kGeneratedUID)) << c.device_uid;
       }},
      {"top-level null keeps all defaults", "null",
       [](const Config& c) {
         EXPECT_EQ(c.lan_port, 9100);
         EXPECT_TRUE(testing::WholeMatch(c.device_uid, kGeneratedUID)) << c.device_uid;
       }},
      {"empty device uid has no host part", R"({"device_uid":""})",
       [](const Config& c) {
         // Unlike null, an empty string overwrites the default UID, and sanitising then makes up a
         // new one of the shorter form.
         EXPECT_TRUE(testing::WholeMatch(c.device_uid, "agent-[0-9a-f]{8}")) << c.device_uid;
       }},
      {"out of range values",
       R"({"lan_port":65536,"poll_interval_sec":61,"output_mode":"LAN_9100"})",
       [](const Config& c) {
         // The two numbers are treated differently: a port above 65535 falls back to the default
         // 9100, while an interval of 61 is clamped to 60.
         EXPECT_EQ(c.lan_port, 9100);
         EXPECT_EQ(c.poll_interval_sec, 60);
         EXPECT_EQ(c.output_mode, "lan_9100");
       }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string file = Path("config.json");
    // Each case overwrites the same file, so nothing carries over from the one before.
    WriteFile(file, c.content);
    auto store = LoadStore(file);
    ASSERT_TRUE(store);
    c.check(store->Get());
    EXPECT_EQ(ReadFile(file), c.content) << "loading never writes";
  }
}

TEST_F(StoreTest, LoadFailsOnBadContent) {
  // Each entry must fail as a whole. A wrong type in one member is an error for the file, not a
  // reason to fall back to that member's default.
  const std::string_view kBad[] = {
      "",                              // empty file is not JSON
      "\xEF\xBB\xBF",                  // nothing after the mark
      "{\"lan_port\":9100",            // truncated
      "[]",                            // not an object
      "\"text\"",                      // not an object
      R"({"lan_port":"5"})",           // quoted number
      R"({"lan_port":1.5})",           // fraction for an integer
      R"({"poll_interval_sec":1e1})",  // exponent for an integer
      R"({"autostart":"true"})",       // quoted boolean
      R"({"store_url":5})",            // number for text
      R"({"lan_port":5} {"x":1})",     // data after the value
  };
  const std::string file = Path("config.json");
  for (const std::string_view content : kBad) {
    SCOPED_TRACE(std::string(content));
    WriteFile(file, content);
    auto store = Load(file);
    ASSERT_FALSE(store);
    EXPECT_FALSE(store.error().message.empty());
    EXPECT_EQ(store.error().kind, ErrorKind::Parse);
  }
}

TEST_F(StoreTest, LoadFailsWhenUnreadable) {
  // A folder stands where the file should be. On POSIX systems opening it for reading works and
  // the first read fails, so the reason comes from the read step.
  fs::create_directories(Path("config.json"));
  auto store = Load(Path("config.json"));
  ASSERT_FALSE(store);
  // Each system's own words: Windows does not open a folder as a file at all.
  const char* const why =
      platform::Current() == platform::System::Windows ? "access denied" : "is a directory";
  EXPECT_NE(store.error().message.find(why), std::string::npos) << store.error().message;
  // Io, not Parse: the content never reached the decoder.
  EXPECT_EQ(store.error().kind, ErrorKind::Io);
}

TEST_F(StoreTest, UpdateWritesExactFileForm) {
  // None of the three folders exists yet, so the update has to create the whole chain.
  const std::string file = Path("a/b/TarnwickAgent/config.json");
  Store store(file, Config{});
  Config next;
  next.store_url = "https://shop.example/?a=1&b=<2>/";
  next.auth_token = "Bearer tok";
  next.device_uid = "agent-box-0a1b2c3d";
  next.output_mode = "windows_gdi";
  next.lan_host = "10.0.0.5";
  next.lan_port = 9100;
  next.windows_printer_name = "Receipt \"Front\"";
  next.poll_interval_sec = 10;
  next.autostart = true;
  next.ui_lang = "zh";
  auto result = store.Update(next);
  ASSERT_TRUE(result) << result.error().message;

  // Fixes the member order, the two-space indent, the escapes and the missing line break at the
  // end.
  EXPECT_EQ(ReadFile(file),
            "{\n"
            "  \"store_url\": \"https://shop.example/?a=1\\u0026b=\\u003c2\\u003e\",\n"
            "  \"auth_token\": \"tok\",\n"
            "  \"device_uid\": \"agent-box-0a1b2c3d\",\n"
            "  \"output_mode\": \"windows_gdi\",\n"
            "  \"lan_host\": \"10.0.0.5\",\n"
            "  \"lan_port\": 9100,\n"
            "  \"windows_printer_name\": \"Receipt \\\"Front\\\"\",\n"
            "  \"poll_interval_sec\": 10,\n"
            "  \"autostart\": true,\n"
            "  \"ui_lang\": \"zh\"\n"
            "}");
  EXPECT_EQ(ModeOf(file), 0600u);
  EXPECT_EQ(ModeOf(Path("a")), 0700u);
  EXPECT_EQ(ModeOf(Path("a/b/TarnwickAgent")), 0700u);
  // The rename moves the temporary file onto the target, so none may be left.
  EXPECT_FALSE(fs::exists(file + ".tmp"));

  // What Update returned, what Get returns and what a fresh Load reads are the same record.
  EXPECT_EQ(*result, store.Get());
  auto reloaded = LoadStore(file);
  ASSERT_TRUE(reloaded);
  EXPECT_EQ(reloaded->Get(), *result);
}

TEST_F(StoreTest, UpdateWithBlankDeviceUIDKeepsCurrent) {
  Config initial;
  initial.device_uid = "agent-keep-12345678";
  Store store(Path("config.json"), initial);
  Config next;
  // Two spaces rather than an empty string, to show that blank counts as not given.
  next.device_uid = "  ";
  next.lan_host = "printer";
  auto result = store.Update(next);
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ(result->device_uid, "agent-keep-12345678");
  EXPECT_EQ(store.Get().device_uid, "agent-keep-12345678");
  // The file is searched as well, because the UID has to be put back before the record is encoded,
  // not only in memory.
  EXPECT_NE(ReadFile(Path("config.json")).find("\"agent-keep-12345678\""), std::string::npos);
}

TEST_F(StoreTest, UpdateReplacesLooseModesAndLeftovers) {
  const std::string file = Path("config.json");
  WriteFile(file, "{}");
  fs::permissions(file, fs::perms(0644));
  // A leftover from an interrupted write is opened again: truncation drops "stale", its mode is
  // set to 0600, and the rename carries that mode over to config.json.
  WriteFile(file + ".tmp", "stale");
  fs::permissions(file + ".tmp", fs::perms(0644));
  Store store(file, Config{});
  ASSERT_TRUE(store.Update(Config{}));
  EXPECT_EQ(ModeOf(file), 0600u);
  EXPECT_FALSE(fs::exists(file + ".tmp"));
  EXPECT_EQ(ReadFile(file).find("stale"), std::string::npos);
}

// Root ignores permission bits, so each failure is forced through the shape of the file tree.
TEST_F(StoreTest, FailedUpdateLeavesMemoryAndDiskUnchanged) {
  struct Case {
    const char* name;
    std::string file;
    void (*prepare)(const std::string& file);
  };
  const Case kCases[] = {
      {"folder cannot be made: parent is a regular file", Path("blocker/sub/config.json"),
       [](const std::string& file) {
         // Two steps up from blocker/sub/config.json is blocker itself, which becomes a regular
         // file, so no folder can be made below it.
         WriteFile(fs::path(file).parent_path().parent_path().string(), "not a folder");
       }},
      {"temporary file cannot be written", Path("t/config.json"),
       [](const std::string& file) {
         // A folder under the temporary name makes opening it for writing fail, and ReplaceFile
         // returns before it touches config.json.
         fs::create_directories(file + ".tmp");
         WriteFile(file, "{\"lan_host\":\"old\"}");
       }},
      {"neither rename nor direct write works", Path("r/config.json"),
       [](const std::string& file) { fs::create_directories(file + "/inside"); }},
  };
  // In the last case the target is a folder with something in it, so a file can neither be renamed
  // onto it nor opened for writing there.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    fs::create_directories(Path("t"));
    fs::create_directories(Path("r"));
    c.prepare(c.file);
    // Only a regular file has content to compare; in the other cases nothing can be read at this
    // path.
    const bool had_file = fs::is_regular_file(c.file);
    const std::string before = had_file ? ReadFile(c.file) : "";
    Config initial;
    initial.device_uid = "agent-x-00000000";
    initial.lan_host = "old";
    Store store(c.file, initial);
    // Taken from the store rather than from initial, because the constructor sanitises what it is
    // given.
    const Config current = store.Get();

    Config next = current;
    next.lan_host = "new";
    auto result = store.Update(next);
    ASSERT_FALSE(result);
    EXPECT_FALSE(result.error().message.empty());
    EXPECT_EQ(result.error().kind, ErrorKind::Io);
    EXPECT_EQ(store.Get(), current);
    if (had_file) {
      EXPECT_EQ(ReadFile(c.file), before);
    }
    // In the second case the folder under this name was put there by the test and stays; otherwise
    // no temporary file may remain.
    if (!fs::is_directory(c.file + ".tmp")) {
      EXPECT_FALSE(fs::exists(c.file + ".tmp"));
    }
  }
}

TEST_F(StoreTest, ConcurrentUpdatesNeverInterleave) {
  const std::string file = Path("config.json");
  Store store(file, Config{});
  std::vector<Thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&store, t] {
      for (int i = 0; i < 20; ++i) {
        // Get and Update lock separately, so another thread's change may be overwritten in
        // between. This test asks only that each record is stored whole, not that every change
        // survives.
        Config next = store.Get();
        // Gives each write its own port, from 1000 up to 1000 + 3 * 100 + 19 = 1319.
        next.lan_port = 1000 + t * 100 + i;
        ASSERT_TRUE(store.Update(next));
      }
    });
    threads.emplace_back([&store] {
      // Every port written is at least 1000, and so must be the one the store starts with, as a
      // reader may run before the first update.
      for (int i = 0; i < 200; ++i) EXPECT_GE(store.Get().lan_port, 1000);
    });
  }
  // Destroying the threads has to wait for them to finish, as the comparison below needs a store
  // that no longer changes.
  threads.clear();
  auto reloaded = LoadStore(file);
  ASSERT_TRUE(reloaded);
  // Whichever update came last, memory and file must agree on it, which holds because both are set
  // under one lock.
  EXPECT_EQ(reloaded->Get(), store.Get());
}

// Each change reads and writes under one lock, so none is lost; a failed one changes nothing.
TEST_F(StoreTest, ModifyIsOneTransaction) {
  const std::string file = Path("config.json");
  Config initial;
  initial.lan_port = 1;
  initial.poll_interval_sec = 2;
  Store store(file, initial);
  constexpr int kThreads = 4, kEach = 50;
  std::vector<Thread> threads;
  threads.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&store, t] {
      for (int i = 0; i < kEach; ++i) {
        // The new value depends on the old one, so a change lost between reading and writing would
        // show up in the totals. Even threads count the port up and odd ones lengthen the host.
        const auto changed = store.Modify([t](Config& c) {
          if (t % 2 == 0) {
            ++c.lan_port;
          } else {
            c.lan_host += "x";
          }
        });
        ASSERT_TRUE(changed) << changed.error().message;
      }
    });
  }
  threads.clear();
  // Two of the four threads add 50 each, so the port ends at 1 + 4 / 2 * 50 = 101 and the host is
  // 100 characters long.
  EXPECT_EQ(store.Get().lan_port, 1 + kThreads / 2 * kEach);
  EXPECT_EQ(store.Get().lan_host.size(), static_cast<std::size_t>(kThreads / 2 * kEach));
  auto reloaded = LoadStore(file);
  ASSERT_TRUE(reloaded);
  EXPECT_EQ(reloaded->Get(), store.Get());

  const Config before = store.Get();
  fs::remove(file);
  fs::create_directory(file);  // the rename and the direct write both fail
  auto failed = store.Modify([](Config& c) { c.lan_host = "lost"; });
  EXPECT_FALSE(failed);
  EXPECT_EQ(store.Get(), before);
  // Clears the way again, so that the next change can be written and tests only the blank UID.
  fs::remove(file);
  auto blank_uid = store.Modify([](Config& c) { c.device_uid = " "; });
  ASSERT_TRUE(blank_uid);
  EXPECT_EQ(blank_uid->device_uid, before.device_uid);
}

// A device UID made up at load is written once, so the next start reads the same one; a UID the
// file already holds is never rewritten.
TEST_F(StoreTest, GeneratedDeviceUIDIsSavedOnce) {
  const std::string file = Path("cfg/config.json");
  const struct {
    const char* name;
    const char* content;  // nullptr: no file
    bool saved;
  } cases[] = {
      {"no file", nullptr, true},
      {"no device_uid key", R"({"lan_host":"10.0.0.5"})", true},
      {"blank device_uid", R"({"device_uid":"  "})", true},
      {"device_uid kept", R"({"device_uid":"agent-kept-00000001"})", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes what the case before saved; otherwise "no file" would hold only for the first run
    // through.
    fs::remove_all(Path("cfg"));
    if (c.content) {
      fs::create_directories(Path("cfg"));
      WriteFile(file, c.content);
    }
    auto store = LoadStore(file);
    ASSERT_TRUE(store);
    // Noted before saving, so the reload below proves that the UID written is the one already in
    // use and not a fresh one.
    const std::string uid = store->Get().device_uid;
    auto saved = store->SaveGeneratedDeviceUID();
    ASSERT_TRUE(saved) << saved.error().message;
    EXPECT_EQ(*saved, c.saved);
    if (!c.saved) {
      // Comparing the raw bytes shows that the file was not even rewritten in another layout.
      EXPECT_EQ(ReadFile(file), c.content);
      continue;
    }
    EXPECT_FALSE(*store->SaveGeneratedDeviceUID()) << "once";
    // Stands for the next start: it must read the saved UID and have nothing left to save.
    auto again = LoadStore(file);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->Get(), store->Get());
    EXPECT_EQ(again->Get().device_uid, uid);
    EXPECT_FALSE(*again->SaveGeneratedDeviceUID());
  }

  // A failed write is tried again on the next call.
  fs::remove_all(Path("cfg"));
  // A regular file takes the place of the folder, so the settings file cannot be created below it.
  WriteFile(Path("cfg"), "not a folder");
  Store blocked(file, Default(), true);
  EXPECT_FALSE(blocked.SaveGeneratedDeviceUID());
  fs::remove(Path("cfg"));
  // The same store is asked again once the obstacle is gone. Success here shows that the failed
  // call did not count as the one save.
  auto retried = blocked.SaveGeneratedDeviceUID();
  ASSERT_TRUE(retried);
  EXPECT_TRUE(*retried);
}

}  // namespace
}  // namespace tarnwick::config
