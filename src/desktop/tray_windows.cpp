#include "platform/win32.h"
// After windows.h, which it needs.
#include <shellapi.h>

#include <latch>
#include <thread>

#include "desktop/tray.h"
#include "platform/wide_text.h"
#include "platform/windows_error.h"

namespace tarnwick::desktop {
namespace {

constexpr UINT kIconMessage = WM_APP + 1;    // the shell's news about the icon
constexpr UINT kRemoveMessage = WM_APP + 2;  // the agent's stop: remove the icon, end the thread
constexpr UINT kIconId = 1;
constexpr WORD kAppIconResource = 1;     // the program's icon in its resources
constexpr WORD kWindowsAppIcon = 32512;  // IDI_APPLICATION, as a wide name
constexpr wchar_t kWindowClass[] = L"TarnwickAgentTray";

class WindowsTray final : public Tray {
 public:
  explicit WindowsTray(TrayActions actions) : actions_(std::move(actions)) {}
  WindowsTray(const WindowsTray&) = delete;
  WindowsTray& operator=(const WindowsTray&) = delete;
  ~WindowsTray() override {
    if (window_ != nullptr) ::PostMessageW(window_, kRemoveMessage, 0, 0);
    if (thread_.joinable()) thread_.join();
  }

  // The window and its message loop live on a thread of their own, so the icon answers whatever
  // the rest of the agent is doing.
  Result<void> Start() {
    std::latch ready(1);
    Result<void> made;
    thread_ = std::thread([this, &ready, &made] {
      made = MakeWindow();
      const bool ok = made.has_value();
      ready.count_down();  // `ready` and `made` are gone after this
      if (!ok) return;
      MSG msg;
      while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
      }
      if (own_icon_) ::DestroyIcon(icon_);
    });
    ready.wait();
    if (!made) thread_.join();
    return made;
  }

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_NCCREATE) {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(l);
      ::SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<WindowsTray*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr) return ::DefWindowProcW(window, message, w, l);
    return self->Handle(window, message, w, l);
  }

  LRESULT Handle(HWND window, UINT message, WPARAM w, LPARAM l) {
    // Explorer started again (after a crash, or later than the agent at login): the icon it
    // had is gone, so it is added anew.
    if (taskbar_created_ != 0 && message == taskbar_created_) {
      AddIcon(window);
      return 0;
    }
    switch (message) {
      case kIconMessage:
        switch (LOWORD(l)) {
          case NIN_SELECT:
          case NIN_KEYSELECT:
            OpenOnce();
            break;
          case WM_CONTEXTMENU:
            ShowMenu(window, static_cast<short>(LOWORD(w)), static_cast<short>(HIWORD(w)));
            break;
          default:
            break;
        }
        return 0;
      case WM_CLOSE:  // taskkill without /F, or an installer closing the program
        Quit("Windows asked Tarnwick Local Agent to close, shutting down...");
        return 0;  // the agent's stop removes the window
      case WM_ENDSESSION:
        if (w != FALSE)
          Quit("Windows is ending the session, shutting down Tarnwick Local Agent...");
        return 0;
      case kRemoveMessage:
        ::DestroyWindow(window);
        return 0;
      case WM_DESTROY: {
        NOTIFYICONDATAW data = IconData(window);
        ::Shell_NotifyIconW(NIM_DELETE, &data);
        ::PostQuitMessage(0);
        return 0;
      }
      default:
        return ::DefWindowProcW(window, message, w, l);
    }
  }

  Result<void> MakeWindow() {
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = WindowProc;
    window_class.hInstance = instance;
    window_class.lpszClassName = kWindowClass;
    if (::RegisterClassExW(&window_class) == 0) {
      const DWORD error = ::GetLastError();
      if (error != ERROR_CLASS_ALREADY_EXISTS) return Failed("tray window class", error);
    }
    taskbar_created_ = ::RegisterWindowMessageW(L"TaskbarCreated");
    // A hidden top-level window, never shown, rather than a message-only one: only top-level
    // windows hear that Explorer restarted and that the session ends.
    const HWND window =
        ::CreateWindowExW(0, kWindowClass, L"Tarnwick Local Print Agent", WS_OVERLAPPED, 0, 0, 0, 0,
                          nullptr, nullptr, instance, this);
    if (window == nullptr) return Failed("tray window", ::GetLastError());
    window_ = window;
    // An agent started elevated still hears Explorer, which runs at the user's level.
    if (taskbar_created_ != 0) {
      ::ChangeWindowMessageFilterEx(window, taskbar_created_, MSGFLT_ALLOW, nullptr);
    }
    LoadAppIcon();
    // When Explorer is not up yet, TaskbarCreated adds the icon once it is.
    AddIcon(window);
    return {};
  }

  static std::unexpected<Error> Failed(std::string_view what, DWORD error) {
    return Fail(ErrorKind::Io, std::string(what) + ": " + platform::WindowsErrorText(error));
  }

  void LoadAppIcon() {
    icon_ = static_cast<HICON>(::LoadImageW(
        ::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kAppIconResource), IMAGE_ICON,
        ::GetSystemMetrics(SM_CXSMICON), ::GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
    own_icon_ = icon_ != nullptr;
    // A program built without its resources still gets an icon: Windows' own, shared.
    if (icon_ == nullptr) icon_ = ::LoadIconW(nullptr, MAKEINTRESOURCEW(kWindowsAppIcon));
  }

  NOTIFYICONDATAW IconData(HWND window) const {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = window;
    data.uID = kIconId;
    return data;
  }

  void AddIcon(HWND window) {
    NOTIFYICONDATAW data = IconData(window);
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP;
    data.uCallbackMessage = kIconMessage;
    data.hIcon = icon_;
    const std::wstring tip = platform::Widen(TrayTip(Language()));
    tip.copy(data.szTip, std::size(data.szTip) - 1);
    if (::Shell_NotifyIconW(NIM_ADD, &data) == FALSE) return;
    data.uVersion = NOTIFYICON_VERSION_4;
    ::Shell_NotifyIconW(NIM_SETVERSION, &data);
  }

  // Each click of a double click selects the icon; both together open one window.
  void OpenOnce() {
    const auto now = static_cast<DWORD>(::GetMessageTime());
    if (opened_ && now - last_open_ < ::GetDoubleClickTime()) return;
    opened_ = true;
    last_open_ = now;
    Perform(static_cast<int>(TrayCommand::Open), actions_);
  }

  void ShowMenu(HWND window, int x, int y) {
    const HMENU menu = ::CreatePopupMenu();
    if (menu == nullptr) return;
    for (const TrayItem& item : TrayMenu(Language())) {
      ::AppendMenuW(menu, MF_STRING, static_cast<UINT_PTR>(item.command),
                    platform::Widen(item.label).c_str());
    }
    ::SetMenuDefaultItem(menu, static_cast<UINT>(TrayCommand::Open), FALSE);
    // The menu closes on a click elsewhere only while its window is in the foreground.
    ::SetForegroundWindow(window);
    const UINT align = ::GetSystemMetrics(SM_MENUDROPALIGNMENT) != 0 ? TPM_RIGHTALIGN : 0;
    const int chosen = static_cast<int>(::TrackPopupMenuEx(
        menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON | align, x, y, window, nullptr));
    ::PostMessageW(window, WM_NULL, 0, 0);
    ::DestroyMenu(menu);
    Perform(chosen, actions_);
  }

  void Quit(std::string_view why) const {
    if (actions_.quit) actions_.quit(why);
  }

  std::string Language() const { return actions_.language ? actions_.language() : std::string(); }

  const TrayActions actions_;
  UINT taskbar_created_ = 0;
  HICON icon_ = nullptr;
  bool own_icon_ = false;
  bool opened_ = false;
  DWORD last_open_ = 0;
  HWND window_ = nullptr;  // set on the tray's thread before Start returns
  std::thread thread_;     // last: it uses everything above
};

}  // namespace

Result<std::unique_ptr<Tray>> ShowTray(TrayActions actions) {
  auto tray = std::make_unique<WindowsTray>(std::move(actions));
  if (auto started = tray->Start(); !started) return std::unexpected(started.error());
  return std::unique_ptr<Tray>(std::move(tray));
}

}  // namespace tarnwick::desktop
