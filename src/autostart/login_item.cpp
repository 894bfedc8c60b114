#include "autostart/login_item.h"

#include <cstdlib>
#include <filesystem>

#include "autostart/autostart.h"
#include "base/text.h"
#include "files/files.h"

namespace tarnwick::autostart {
namespace {

constexpr mode_t kFolderMode = 0755;
constexpr mode_t kFileMode = 0644;

}  // namespace

std::string XmlEsc(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string LaunchAgentPlist(std::string_view executable) {
  std::string s;
  s += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  s += "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
       "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n";
  s += "<plist version=\"1.0\">\n";
  s += "<dict>\n";
  s += "  <key>Label</key>\n";
  s += "  <string>" + std::string(kLabel) + "</string>\n";
  s += "  <key>ProgramArguments</key>\n";
  s += "  <array>\n";
  s += "    <string>" + XmlEsc(executable) + "</string>\n";
  s += "    <string>-minimized</string>\n";
  s += "  </array>\n";
  s += "  <key>RunAtLoad</key>\n";
  s += "  <true/>\n";
  s += "  <key>KeepAlive</key>\n";
  s += "  <false/>\n";
  s += "</dict>\n";
  s += "</plist>\n";
  return s;
}

// A string value: backslash and the control characters that would end the line take escapes.
std::string DesktopStringEscape(std::string_view value) {
  std::string out;
  for (char c : value) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The Exec value is read in two stages: first the general string-value unescaping (\\ -> \,
// \n, \t, \r), then the Exec quoting rule, under which " ` $ and \ inside a quoted argument take a
// backslash. So we quote first and then escape every backslash once more: a literal $ is written
// \\$ and a literal backslash \\\\, the only forms both stages read back unambiguously (a lone \$
// is an invalid string escape to strict readers). Line breaks use the string escapes so a path can
// never start a key of its own. % is doubled because %-sequences are field codes.
std::string DesktopExecQuote(std::string_view path) {
  std::string quoted = "\"";
  for (char c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  return DesktopStringEscape(quoted);
}

// TryExec: once the program is gone (uninstalled, moved), the session skips the entry instead of
// failing at every login.
std::string DesktopEntry(std::string_view executable) {
  std::string s;
  s += "[Desktop Entry]\n";
  s += "Type=Application\n";
  s += "Name=Tarnwick Local Print Agent\n";
  s += "Name[zh_CN]=Tarnwick 本地打印助手\n";
  s += "Comment=Prints your web store's orders in the background\n";
  s += "Comment[zh_CN]=在后台打印网店订单\n";
  s += "TryExec=" + DesktopStringEscape(executable) + "\n";
  s += "Exec=" + DesktopExecQuote(executable) + " -minimized\n";
  s += "Terminal=false\n";
  s += "X-GNOME-Autostart-enabled=true\n";
  return s;
}

std::string LoginItemContent(platform::System system, std::string_view executable) {
  return system == platform::System::Darwin ? LaunchAgentPlist(executable)
                                            : DesktopEntry(executable);
}

Result<std::string> LoginItemPath(platform::System system) {
  if (system == platform::System::Darwin) {
    auto home = platform::HomeDir();
    if (!home) return home;
    return *home + "/Library/LaunchAgents/" + std::string(kLabel) + ".plist";
  }
  // The XDG rule, spelled out here so the Linux variant is the same on every build system.
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  std::string base;
  if (xdg != nullptr && *xdg == '/') {
    base = xdg;
  } else {
    auto home = platform::HomeDir();
    if (!home) return home;
    base = *home + "/.config";
  }
  return base + "/autostart/" + std::string(kLabel) + ".desktop";
}

std::optional<std::string> AppBundleOf(std::string_view executable) {
  constexpr std::string_view kInside = ".app/Contents/MacOS/";
  const auto at = executable.rfind(kInside);
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view bundle = executable.substr(0, at + 4);
  const auto slash = bundle.rfind('/');
  // A bundle has a name of its own: "/.app" is not one.
  if (slash == std::string_view::npos || bundle.size() - slash <= 5) return std::nullopt;
  return std::string(bundle);
}

std::string ResolvedPath(const std::string& path) {
  std::error_code ec;
  auto real = std::filesystem::canonical(path, ec);
  if (ec) return path;
  return real.string();
}

Result<void> SetEnabledFor(platform::System system, bool enabled,
                           const std::function<Result<std::string>()>& executable) {
  auto path = LoginItemPath(system);
  if (!path) return std::unexpected(path.error());
  if (!enabled) {
    return files::RemoveFile(*path);
  }
  auto exe = executable();
  if (!exe) return std::unexpected(exe.error());
  // The folders we create are 0755 whatever the umask.
  if (auto r = files::MakeDirs(std::filesystem::path(*path).parent_path().string(), kFolderMode,
                               files::FolderMode::Exact);
      !r)
    return r;
  return files::WriteFile(*path, LoginItemContent(system, *exe), kFileMode);
}

std::string RunCommand(std::string_view executable) {
  return "\"" + std::string(executable) + "\" -minimized";
}

Result<void> SetRunValueFor(const RegistryKey& run_key, bool enabled,
                            const std::function<Result<std::string>()>& executable) {
  const std::string name(kRunValueName);
  if (!enabled) return run_key.remove(name);
  auto exe = executable();
  if (!exe) return std::unexpected(exe.error());
  const std::string command = RunCommand(*exe);
  // A value that cannot be read is simply written.
  if (const auto current = run_key.read(name); current && *current == command) return {};
  return run_key.write(name, command);
}

}  // namespace tarnwick::autostart
