#include "platform/win32.h"
//
#include <gtest/gtest.h>

#include <string>

#include "autostart/login_item.h"
#include "platform/wide_text.h"

namespace tarnwick::autostart {
namespace {

using platform::Widen;

// Each test works in a key of its own under HKCU\Software, removed afterwards: the user's real
// Run key is never touched.
class UserRunKey : public ::testing::Test {
 protected:
  void TearDown() override {
    ::RegDeleteTreeW(HKEY_CURRENT_USER, Widen(kTests + "\\" + own_).c_str());
    ::RegDeleteKeyW(HKEY_CURRENT_USER, Widen(kTests).c_str());  // left when others still run
  }
  // The value as Windows holds it, read past our own code: its type and its UTF-16 text.
  std::optional<std::pair<DWORD, std::wstring>> Stored(const std::wstring& name) const {
    DWORD type = 0;
    DWORD bytes = 0;
    if (::RegGetValueW(HKEY_CURRENT_USER, Widen(path_).c_str(), name.c_str(), RRF_RT_ANY, &type,
                       nullptr, &bytes) != ERROR_SUCCESS) {
      return std::nullopt;
    }
    std::wstring text(bytes / sizeof(wchar_t), L'\0');
    ::RegGetValueW(HKEY_CURRENT_USER, Widen(path_).c_str(), name.c_str(), RRF_RT_ANY, &type,
                   text.data(), &bytes);
    text.resize(type == REG_SZ ? bytes / sizeof(wchar_t) - 1 : 0);
    return std::pair(type, text);
  }
  HKEY Create() const {
    HKEY key = nullptr;
    EXPECT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, Widen(path_).c_str(), 0, nullptr, 0,
                                KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    return key;
  }

  const std::string kTests = "Software\\Tarnwick Agent Tests";
  const std::string own_ = std::to_string(::GetCurrentProcessId()) + "-" +
                           ::testing::UnitTest::GetInstance()->current_test_info()->name();
  const std::string path_ = kTests + "\\" + own_ + "\\Run";
  const RegistryKey key_ = UserRegistryKey(path_);
};

std::function<Result<std::string>()> Exe(const std::string& path) {
  return [path] { return Result<std::string>(path); };
}

const std::string kProgram =
    "C:\\Users\\Li Wei\\AppData\\Local\\Programs\\Tarnwick 打印助手\\tarnwick-agent.exe";

TEST_F(UserRunKey, EnableWritesTheQuotedCommandDisableRemovesIt) {
  ASSERT_TRUE(SetRunValueFor(key_, false, Exe(kProgram))) << "no key yet: nothing to remove";
  EXPECT_EQ(*key_.read("TarnwickAgent"), std::nullopt);

  ASSERT_TRUE(SetRunValueFor(key_, true, Exe(kProgram)));
  ASSERT_TRUE(SetRunValueFor(key_, true, Exe(kProgram)));
  const auto stored = Stored(L"TarnwickAgent");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->first, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(stored->second,
            L"\"C:\\Users\\Li Wei\\AppData\\Local\\Programs\\Tarnwick "
            L"\u6253\u5370\u52a9\u624b\\tarnwick-agent.exe\" -minimized");
  EXPECT_EQ(*key_.read("TarnwickAgent"), RunCommand(kProgram));

  ASSERT_TRUE(SetRunValueFor(key_, false, Exe(kProgram)));
  EXPECT_FALSE(Stored(L"TarnwickAgent"));
  EXPECT_TRUE(SetRunValueFor(key_, false, Exe(kProgram))) << "missing value is success";
}

// What other programs or a hand in regedit left there is read as it is stored.
TEST_F(UserRunKey, ValuesWrittenByOthers) {
  const HKEY key = Create();
  const DWORD number = 1;
  ::RegSetValueExW(key, L"Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                   sizeof number);
  const std::wstring unterminated = L"\"C:\\A\\a.exe\" -minimized";
  ::RegSetValueExW(key, L"Unterminated", 0, REG_SZ,
                   reinterpret_cast<const BYTE*>(unterminated.data()),
                   static_cast<DWORD>(unterminated.size() * sizeof(wchar_t)));
  ::RegSetValueExW(key, L"Empty", 0, REG_SZ, nullptr, 0);
  ::RegCloseKey(key);

  EXPECT_EQ(*key_.read("Number"), std::nullopt) << "not text";
  EXPECT_EQ(*key_.read("Unterminated"), "\"C:\\A\\a.exe\" -minimized");
  EXPECT_EQ(*key_.read("Empty"), "");
  EXPECT_EQ(*key_.read("Missing"), std::nullopt);

  // A number under the agent's name is replaced by the command.
  ASSERT_TRUE(key_.write("TarnwickAgent", "7"));
  ASSERT_TRUE(SetRunValueFor(key_, true, Exe("C:\\A\\a.exe")));
  EXPECT_EQ(Stored(L"TarnwickAgent")->second, L"\"C:\\A\\a.exe\" -minimized");
  EXPECT_EQ(*key_.read("Unterminated"), "\"C:\\A\\a.exe\" -minimized") << "others left alone";
}

// A failure names the key and carries Windows' own sentence.
TEST_F(UserRunKey, FailuresNameTheKey) {
  const std::string too_long = path_ + "\\" + std::string(300, 'k');  // key names end at 255
  const auto written = UserRegistryKey(too_long).write("TarnwickAgent", "x");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().kind, ErrorKind::Io);
  EXPECT_TRUE(written.error().message.starts_with("registry key HKCU\\" + too_long + ": "))
      << written.error().message;
  EXPECT_FALSE(written.error().message.ends_with(": error 87")) << written.error().message;
}

}  // namespace
}  // namespace tarnwick::autostart
