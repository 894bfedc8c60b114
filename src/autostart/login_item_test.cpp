/*
 * Checks the login item in its three forms: macOS property list, Linux desktop entry and Windows
 * Run value. The content tests compare whole texts, and their helpers take paths that are already
 * escaped, so the expected escaping stands in the tables by hand instead of being computed by the
 * code under test. The Run value tests hand SetRunValueFor an in-memory key and a path lookup,
 * then look at the stored values, the write count and the returned error.
 */
#include "autostart/login_item.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "autostart/autostart.h"

namespace tarnwick::autostart {
namespace {

using platform::System;

// Inserts the path exactly as given, so the caller must pass it XML-escaped already.
std::string ExpectedPlist(std::string_view escaped_exe) {
  return std::string(
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
             "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
             "<plist version=\"1.0\">\n"
             "<dict>\n"
             "  <key>Label</key>\n"
             "  <string>app.brellum.tarnwick-agent</string>\n"
             "  <key>ProgramArguments</key>\n"
             "  <array>\n"
             "    <string>") +
         std::string(escaped_exe) +
         "</string>\n"
         "    <string>-minimized</string>\n"
         "  </array>\n"
         "  <key>RunAtLoad</key>\n"
         "  <true/>\n"
         "  <key>KeepAlive</key>\n"
         "  <false/>\n"
         "</dict>\n"
         "</plist>\n";
}

// The path comes in twice because the two keys escape it differently. `exec_arg` must bring its
// own double quotes, while `try_exec` stands without any.
std::string ExpectedDesktopEntry(std::string_view try_exec, std::string_view exec_arg) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Tarnwick Local Print Agent\n"
         "Name[zh_CN]=Tarnwick 本地打印助手\n"
         "Comment=Prints your web store's orders in the background\n"
         "Comment[zh_CN]=在后台打印网店订单\n"
         "TryExec=" +
         std::string(try_exec) +
         "\n"
         "Exec=" +
         std::string(exec_arg) +
         " -minimized\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

// The input "&lt;" must become "&amp;lt;": an ampersand is escaped even where it seems to begin an
// entity, and the ampersands put in by a replacement are not escaped again. Apostrophes and UTF-8
// bytes pass through unchanged.
TEST(XmlEsc, OnePassEscaping) {
  struct Case {
    std::string_view in, want;
  } const cases[] = {
      {"", ""},
      {"/Applications/Tarnwick Agent.app/Contents/MacOS/tarnwick-agent",
       "/Applications/Tarnwick Agent.app/Contents/MacOS/tarnwick-agent"},
      {"a&b<c>d\"e'f", "a&amp;b&lt;c&gt;d&quot;e'f"},
      {"&lt;", "&amp;lt;"},
      {"\xE4\xB8\xAD/\xC3\xA9", "\xE4\xB8\xAD/\xC3\xA9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(XmlEsc(c.in), c.want);
  }
}

TEST(LoginItemContent, PlistAndDesktopEntryByteExact) {
  // Exec goes through two layers: quoting puts a backslash before a double quote, "$", "`" or
  // backslash, then every such backslash is doubled. So "$" ends up behind two backslashes, and
  // one backslash in the path becomes four, against two in TryExec. A percent sign is doubled in
  // Exec only. A line break becomes a backslash and a letter in both keys, which keeps the path on
  // one line, whereas the plist holds it raw.
  struct Case {
    const char* name;
    std::string_view exe;
    std::string_view plist_exe;  // as written between <string> tags
    std::string_view try_exec;   // as written after TryExec=
    std::string_view exec_arg;   // as written after Exec=
  } const cases[] = {
      {"plain", "/opt/tarnwick/tarnwick-agent", "/opt/tarnwick/tarnwick-agent",
       "/opt/tarnwick/tarnwick-agent", "\"/opt/tarnwick/tarnwick-agent\""},
      {"space", "/home/a b/agent", "/home/a b/agent", "/home/a b/agent", "\"/home/a b/agent\""},
      {"XML special characters and apostrophe", "/p/&<>\"'/agent", "/p/&amp;&lt;&gt;&quot;'/agent",
       "/p/&<>\"'/agent", "\"/p/&<>\\\\\"'/agent\""},
      {"Exec special characters", "/p/$HOME/`x`/back\\slash", "/p/$HOME/`x`/back\\slash",
       "/p/$HOME/`x`/back\\\\slash", "\"/p/\\\\$HOME/\\\\`x\\\\`/back\\\\\\\\slash\""},
      {"percent is not a field code", "/p/100%/%f", "/p/100%/%f", "/p/100%/%f", "\"/p/100%%/%%f\""},
      {"line breaks cannot start a key", "/p/a\nExec=evil\r\tb", "/p/a\nExec=evil\r\tb",
       "/p/a\\nExec=evil\\r\\tb", "\"/p/a\\nExec=evil\\r\\tb\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LoginItemContent(System::Darwin, c.exe), ExpectedPlist(c.plist_exe));
    EXPECT_EQ(LoginItemContent(System::Linux, c.exe), ExpectedDesktopEntry(c.try_exec, c.exec_arg));
  }
}

// The innermost bundle wins, so a helper app inside another app yields the helper's path. The
// program's own name does not matter, but it must lie in Contents/MacOS directly under a directory
// ending in ".app" that has something before that suffix: "/.app" alone gives no bundle.
TEST(AppBundleOf, TheBundleThatHoldsTheProgram) {
  const struct Case {
    std::string_view executable;
    std::optional<std::string> want;
  } kCases[] = {
      {"/Applications/Tarnwick Local Print Agent.app/Contents/MacOS/tarnwick-agent",
       "/Applications/Tarnwick Local Print Agent.app"},
      {"/Users/a/Downloads/Agent.app/Contents/MacOS/other", "/Users/a/Downloads/Agent.app"},
      {"/A.app/Contents/Helpers/B.app/Contents/MacOS/tarnwick-agent",
       "/A.app/Contents/Helpers/B.app"},
      {"/usr/local/bin/tarnwick-agent", std::nullopt},
      {"/opt/Contents/MacOS/tarnwick-agent", std::nullopt},
      {"/.app/Contents/MacOS/tarnwick-agent", std::nullopt},
      {"/x/Agent.app/Contents/Resources/tarnwick-agent", std::nullopt},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.executable);
    EXPECT_EQ(AppBundleOf(c.executable), c.want);
  }
}

// A Run key in memory that counts the writes, with failures on demand.
struct FakeRunKey {
  std::map<std::string, std::string> values;
  // Counts successful writes only, as a write that fails on demand returns before the increment.
  int writes = 0;
  // Each error, once set, fails every call of its operation until it is reset; the three are
  // independent of each other.
  std::optional<Error> read_error, write_error, remove_error;

  // The callbacks hold `this`, so the fake must outlive every key made from it. Keys from the same
  // fake share its values and count.
  RegistryKey Key() {
    return {[this](std::string_view name) -> Result<std::optional<std::string>> {
              if (read_error) return std::unexpected(*read_error);
              const auto it = values.find(std::string(name));
              // A missing name is a successful read of nothing, distinct from a failed read.
              if (it == values.end()) return std::nullopt;
              return it->second;
            },
            [this](std::string_view name, std::string_view text) -> Result<void> {
              if (write_error) return std::unexpected(*write_error);
              ++writes;
              values[std::string(name)] = text;
              return {};
            },
            [this](std::string_view name) -> Result<void> {
              if (remove_error) return std::unexpected(*remove_error);
              // Erasing an absent name does nothing, so removing twice succeeds.
              values.erase(std::string(name));
              return {};
            }};
  }
};

// Captures the path by value, so the callable stays valid after the argument is gone.
std::function<Result<std::string>()> Exe(const std::string& path) {
  return [path] { return Result<std::string>(path); };
}

// Has a space and non-ASCII characters in the path, so a command without quotes would be split at
// "Li".
const std::string kProgram = "C:\\Users\\Li Wei\\AppData\\Local\\Programs\\Tarnwick 打印\\a.exe";

TEST(RunValue, EnableRewritesOnlyWhatChangedAndDisableRemoves) {
  EXPECT_EQ(RunCommand(kProgram),
            "\"C:\\Users\\Li Wei\\AppData\\Local\\Programs\\Tarnwick 打印\\a.exe\" -minimized");
  FakeRunKey run;
  // A neighbour's entry that has to survive every step below.
  run.values["OtherApp"] = "\"C:\\Other\\other.exe\"";
  ASSERT_TRUE(SetRunValueFor(run.Key(), true, Exe(kProgram)));
  ASSERT_TRUE(SetRunValueFor(run.Key(), true, Exe(kProgram)));
  EXPECT_EQ(run.values.at("TarnwickAgent"), RunCommand(kProgram));
  EXPECT_EQ(run.writes, 1) << "an unchanged value is not written again";

  // The program moved: the next save points the value at its new place.
  ASSERT_TRUE(SetRunValueFor(run.Key(), true, Exe("D:\\Tarnwick\\tarnwick-agent.exe")));
  EXPECT_EQ(run.values.at("TarnwickAgent"), "\"D:\\Tarnwick\\tarnwick-agent.exe\" -minimized");

  // This lookup fails whenever it is called, so success here shows that disabling does not depend
  // on knowing the program's path.
  ASSERT_TRUE(SetRunValueFor(run.Key(), false, [] { return Result<std::string>(Fail("unused")); }));
  ASSERT_TRUE(SetRunValueFor(run.Key(), false, Exe(kProgram))) << "missing value is success";
  EXPECT_EQ(run.values,
            (std::map<std::string, std::string>{{"OtherApp", "\"C:\\Other\\other.exe\""}}));
}

TEST(RunValue, FailuresAreReturnedUnchanged) {
  FakeRunKey run;
  // With no path there is no command to store, so the lookup's error must come back with its kind
  // intact and without any write.
  const auto lookup = SetRunValueFor(run.Key(), true, [] {
    return Result<std::string>(Fail(ErrorKind::NotFound, "executable path is not available"));
  });
  ASSERT_FALSE(lookup);
  EXPECT_EQ(lookup.error().kind, ErrorKind::NotFound);
  EXPECT_EQ(run.writes, 0);

  // A value that cannot be read is written all the same.
  run.read_error = Error{"registry key HKCU\\Run: Access is denied", ErrorKind::Io};
  ASSERT_TRUE(SetRunValueFor(run.Key(), true, Exe(kProgram)));
  EXPECT_EQ(run.writes, 1);

  // read_error is still set, but the step above showed that it does not stop a write, so the
  // failure below comes from the write.
  run.write_error = Error{"registry key HKCU\\Run: Access is denied", ErrorKind::Io};
  run.values.clear();
  const auto write = SetRunValueFor(run.Key(), true, Exe(kProgram));
  ASSERT_FALSE(write);
  EXPECT_EQ(write.error().message, "registry key HKCU\\Run: Access is denied");
  EXPECT_EQ(write.error().kind, ErrorKind::Io);

  run.remove_error = Error{"registry key HKCU\\Run: Access is denied", ErrorKind::Io};
  EXPECT_FALSE(SetRunValueFor(run.Key(), false, Exe(kProgram)));
}
}  // namespace
}  // namespace tarnwick::autostart
