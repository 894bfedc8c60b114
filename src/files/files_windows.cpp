// Files on Windows: paths converted to UTF-16 at each call, and descriptors that are the C
// runtime's wrappers of file handles, so callers keep one `int` form on every system.
//
// Windows has no permission bits. The settings live under %APPDATA%, whose access list gives the
// user (with SYSTEM and the administrators) alone access, and files made there inherit it: that
// stands in for 0600 and 0700, so the modes asked for are not applied.
#include "files/files.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <io.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "base/text.h"
#include "platform/wide_text.h"
#include "platform/win32.h"
#include "platform/windows_error.h"

namespace tarnwick::files {
namespace {

// Others may read, write, rename or delete a file the agent holds open: the log is renamed to
// "<name>.1" while it is open, and a virus scanner must not stop the settings from being saved.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::wstring Wide(const std::string& path) { return platform::Widen(path); }

bool IsMissing(DWORD code) {
  return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ||
         code == ERROR_INVALID_DRIVE || code == ERROR_BAD_NETPATH;
}

// "open C:\x\config.json: access is denied", with the kinds OsError gives.
Error WindowsError(std::string_view op, const std::string& path, DWORD code) {
  return Error{std::string(op) + " " + path + ": " + platform::WindowsErrorText(code),
               IsMissing(code) ? ErrorKind::NotFound : ErrorKind::Io};
}

std::unexpected<Error> LastError(std::string_view op, const std::string& path) {
  return std::unexpected(WindowsError(op, path, ::GetLastError()));
}

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

DWORD AttributesOf(const std::string& path) { return ::GetFileAttributesW(Wide(path).c_str()); }

// Hands the handle to the C runtime, which closes it with the descriptor.
Result<int> Adopt(HANDLE handle, const std::string& path) {
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
  if (fd < 0) {
    ::CloseHandle(handle);
    return std::unexpected(OsError("open", path, EMFILE));
  }
  return fd;
}

Result<void> WriteHandle(HANDLE handle, std::string_view data, const std::string& path) {
  while (!data.empty()) {
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(handle, data.data(), chunk, &written, nullptr)) {
      return LastError("write", path);
    }
    data.remove_prefix(written);
  }
  return {};
}

// Writes the whole content to `path`, truncating it; with `durable` the bytes reach the disk
// before the file is closed.
Result<void> Write(const std::string& path, std::string_view data, bool durable) {
  const HANDLE handle = ::CreateFileW(Wide(path).c_str(), GENERIC_WRITE, kShareAll, nullptr,
                                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastError("open", path);
  Result<void> result = WriteHandle(handle, data, path);
  if (result && durable && !::FlushFileBuffers(handle)) result = LastError("sync", path);
  if (!::CloseHandle(handle) && result) result = LastError("close", path);
  return result;
}

std::unexpected<Error> NotRegular(const std::string& path, std::string_view what) {
  return Fail(ErrorKind::Invalid, fmt::format("{} is {}, not a regular file", path, what));
}

// What stands in a regular file's place, or empty when it is one.
std::string_view OddKind(HANDLE handle) {
  if (::GetFileType(handle) != FILE_TYPE_DISK) return "a device";
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle, &info)) return "no regular file";
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return "a symbolic link";
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return "a folder";
  return "";
}

bool MoveOnto(const std::string& from, const std::string& to) {
  return ::MoveFileExW(Wide(from).c_str(), Wide(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

}  // namespace

PathStyle NativePathStyle() { return PathStyle::Windows; }

Result<void> WriteAll(int fd, std::string_view data, const std::string& path) {
  const HANDLE handle = HandleOf(fd);
  if (handle == INVALID_HANDLE_VALUE) return std::unexpected(OsError("write", path, EBADF));
  return WriteHandle(handle, data, path);
}

Result<void> WriteFile(const std::string& path, std::string_view data, mode_t /*mode*/,
                       OpenMode /*open_mode*/) {
  return Write(path, data, false);
}

Result<void> RemoveFile(const std::string& path) {
  if (!::DeleteFileW(Wide(path).c_str()) && !IsMissing(::GetLastError()))
    return LastError("remove", path);
  return {};
}

Result<int> OpenForAppend(const std::string& path, mode_t /*mode*/, OpenMode /*open_mode*/,
                          FileKind kind) {
  // Without the right to write anywhere else, every write lands at the end, as O_APPEND does.
  const DWORD access = FILE_READ_DATA | FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
  // The link itself is opened, not what it points to, so it can be refused.
  const DWORD flags =
      FILE_ATTRIBUTE_NORMAL | (kind == FileKind::RegularOnly ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  const HANDLE handle =
      ::CreateFileW(Wide(path).c_str(), access, kShareAll, nullptr, OPEN_ALWAYS, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD code = ::GetLastError();
    const DWORD attributes = AttributesOf(path);
    if (kind == FileKind::RegularOnly && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      return NotRegular(path, "a folder");
    }
    return std::unexpected(WindowsError("open", path, code));
  }
  if (kind == FileKind::RegularOnly) {
    if (const std::string_view odd = OddKind(handle); !odd.empty()) {
      ::CloseHandle(handle);
      return NotRegular(path, odd);
    }
  }
  return Adopt(handle, path);
}

void Close(int fd) { ::_close(fd); }

bool Exists(const std::string& path) { return AttributesOf(path) != INVALID_FILE_ATTRIBUTES; }

// No permission bits to read: what the user may do with it, in their place.
Result<mode_t> ModeOf(const std::string& path) {
  const DWORD attributes = AttributesOf(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return LastError("stat", path);
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return mode_t{0700};
  return attributes & FILE_ATTRIBUTE_READONLY ? mode_t{0400} : mode_t{0600};
}

bool IsExecutableFile(const std::string& path) {
  const DWORD attributes = AttributesOf(path);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
    return false;
  const auto dot = path.rfind('.');
  if (dot == std::string::npos || path.size() - dot != 4) return false;
  const std::string extension = text::ToLowerASCII(std::string_view(path).substr(dot + 1));
  return extension == "exe" || extension == "com" || extension == "bat" || extension == "cmd";
}

Result<std::string> ReadTail(int fd, const std::string& path, std::size_t limit, bool& cut) {
  const HANDLE handle = HandleOf(fd);
  LARGE_INTEGER file_size{};
  if (!::GetFileSizeEx(handle, &file_size)) return LastError("stat", path);
  const auto size = static_cast<std::size_t>(file_size.QuadPart);
  const std::size_t want = std::min(size, limit);
  cut = want < size;
  std::string data(want, '\0');
  std::size_t got = 0;
  while (got < want) {
    // A read at an offset, as pread does; the handle appends whatever its position.
    const std::uint64_t offset = size - want + got;
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD n = 0;
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(want - got, 1u << 30));
    if (!::ReadFile(handle, data.data() + got, chunk, &n, &at)) {
      if (::GetLastError() == ERROR_HANDLE_EOF) break;  // shrunk meanwhile
      return LastError("read", path);
    }
    if (n == 0) break;
    got += n;
  }
  data.resize(got);
  return data;
}

std::uint64_t SizeOf(int fd) {
  LARGE_INTEGER size{};
  return ::GetFileSizeEx(HandleOf(fd), &size) ? static_cast<std::uint64_t>(size.QuadPart) : 0;
}

Result<void> Rename(const std::string& from, const std::string& to) {
  if (!MoveOnto(from, to)) return LastError("rename", from);
  return {};
}

Result<void> MakeDirs(const std::string& dir, mode_t mode, FolderMode folder_mode) {
  const DWORD attributes = AttributesOf(dir);
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return {};
    return std::unexpected(OsError("mkdir", dir, ENOTDIR));
  }
  const std::string parent = DirName(dir);
  if (parent != dir && parent != ".") {
    if (auto made = MakeDirs(parent, mode, folder_mode); !made) return made;
  }
  if (!::CreateDirectoryW(Wide(dir).c_str(), nullptr)) {
    const DWORD code = ::GetLastError();
    // Someone else may have created it meanwhile.
    const DWORD now = AttributesOf(dir);
    if (code == ERROR_ALREADY_EXISTS && now != INVALID_FILE_ATTRIBUTES &&
        (now & FILE_ATTRIBUTE_DIRECTORY)) {
      return {};
    }
    return std::unexpected(WindowsError("mkdir", dir, code));
  }
  return {};
}

// The rename writes through, so no folder needs flushing afterwards.
Result<void> ReplaceFile(const std::string& path, std::string_view data, mode_t /*mode*/) {
  const std::string tmp = path + ".tmp";
  if (auto written = Write(tmp, data, true); !written) {
    (void)RemoveFile(tmp);
    return written;
  }
  // A program holding the file open without sharing its deletion (a scanner, an editor) makes
  // the rename fail: the bytes then go into the file itself.
  if (!MoveOnto(tmp, path)) {
    auto direct = Write(path, data, true);
    (void)RemoveFile(tmp);
    if (!direct) return direct;
  }
  return {};
}

Result<bool> MakePrivate(const std::string& /*path*/) { return false; }

Result<std::string> ReadFile(const std::string& path, bool& missing) {
  missing = false;
  const HANDLE handle = ::CreateFileW(Wide(path).c_str(), GENERIC_READ, kShareAll, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD code = ::GetLastError();
    if (IsMissing(code)) {
      missing = true;
      return std::string();
    }
    return std::unexpected(WindowsError("open", path, code));
  }
  std::string content;
  std::array<char, 8192> buf;
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(handle, buf.data(), static_cast<DWORD>(buf.size()), &n, nullptr)) {
      const DWORD code = ::GetLastError();
      ::CloseHandle(handle);
      return std::unexpected(WindowsError("read", path, code));
    }
    if (n == 0) break;
    content.append(buf.data(), n);
  }
  ::CloseHandle(handle);
  return content;
}

Result<void> SyncToDisk(int fd, const std::string& path) {
  if (!::FlushFileBuffers(HandleOf(fd))) return LastError("sync", path);
  return {};
}

}  // namespace tarnwick::files
