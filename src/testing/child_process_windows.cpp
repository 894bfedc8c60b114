// Child programs on Windows: CreateProcessW with the command line quoted for the C runtime, the
// child's standard handles the only ones it inherits, and the captured streams on pipes that are
// polled (PeekNamedPipe), as the exit is.
//
// Windows has no signals, and a console's Ctrl-C or Ctrl-Break cannot be sent under Wine (it has
// no console to deliver them on): every signal ends the child at once with TerminateProcess, and
// its status reads as that of an unhandled signal elsewhere (128 + the signal). Tests of the
// agent's orderly stop on a signal run on Linux and macOS only.
#include "testing/child_process.h"

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <optional>
#include <thread>

#include "platform/wide_text.h"
#include "platform/win32.h"
#include "process/windows_command_line.h"

namespace tarnwick::testing {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A killed child's status: what an unhandled SIGKILL gives elsewhere.
constexpr UINT kKilledStatus = 128 + 9;

HANDLE ProcessOf(void* process) { return static_cast<HANDLE>(process); }

bool SameName(std::wstring_view entry, std::wstring_view other) {
  const auto name_end = [](std::wstring_view e) { return e.find(L'=', e.empty() ? 0 : 1); };
  const std::wstring_view a = entry.substr(0, name_end(entry));
  const std::wstring_view b = other.substr(0, name_end(other));
  return a.size() == b.size() &&
         ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// The child's environment block: the overrides replace entries of the same name (in any case,
// as Windows compares them). Only the given entries still keep SystemRoot, without which a
// Windows program cannot start its sockets.
std::wstring EnvironmentBlock(const ChildOptions& options) {
  std::vector<std::wstring> overrides;
  for (const std::string& e : options.env) overrides.push_back(platform::Widen(e));
  std::vector<std::wstring> entries;
  wchar_t* const inherited = ::GetEnvironmentStringsW();
  for (const wchar_t* e = inherited; e != nullptr && *e != L'\0'; e += std::wcslen(e) + 1) {
    const std::wstring_view entry = e;
    const bool kept = options.env_base == EnvBase::Inherit || SameName(entry, L"SystemRoot=");
    const bool overridden =
        std::ranges::any_of(overrides, [&](const std::wstring& o) { return SameName(entry, o); });
    if (kept && !overridden) entries.emplace_back(entry);
  }
  if (inherited != nullptr) ::FreeEnvironmentStringsW(inherited);
  entries.insert(entries.end(), overrides.begin(), overrides.end());
  std::wstring block;
  for (const std::wstring& e : entries) block += e + L'\0';
  block += L'\0';
  return block;
}

// An inheritable copy of `handle` for the child, or null.
HANDLE ForChild(HANDLE handle) {
  HANDLE copy = nullptr;
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return nullptr;
  if (!::DuplicateHandle(::GetCurrentProcess(), handle, ::GetCurrentProcess(), &copy, 0, TRUE,
                         DUPLICATE_SAME_ACCESS)) {
    return nullptr;
  }
  return copy;
}

HANDLE OpenForChild(const std::string& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const HANDLE h = ::CreateFileW(platform::Widen(path).c_str(), access,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                                 disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  return h == INVALID_HANDLE_VALUE ? nullptr : h;
}

// A pipe whose write end the child inherits; the read end becomes a C runtime descriptor.
bool CapturePipe(int& read_fd, HANDLE& child_end) {
  HANDLE read = nullptr;
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  if (!::CreatePipe(&read, &child_end, &inherit, 0)) return false;
  ::SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
  read_fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(read), _O_RDONLY | _O_BINARY);
  if (read_fd < 0) ::CloseHandle(read);
  return read_fd >= 0;
}

// Reads what one pipe holds now; closes it at its end. True when something happened.
bool Drain(int& fd, std::string& into) {
  if (fd < 0) return false;
  const HANDLE pipe = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  DWORD available = 0;
  if (!::PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) {
    ::_close(fd);  // the child's end is closed (ERROR_BROKEN_PIPE) or the pipe failed
    fd = -1;
    return true;
  }
  if (available == 0) return false;
  char buf[4096];
  DWORD n = 0;
  if (!::ReadFile(pipe, buf, std::min<DWORD>(available, sizeof buf), &n, nullptr) || n == 0) {
    ::_close(fd);
    fd = -1;
    return true;
  }
  into.append(buf, n);
  return true;
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program, std::vector<std::string> args,
                           ChildOptions options) {
  HANDLE out = nullptr, err = nullptr;
  if ((options.out == Stream::Capture && !CapturePipe(out_fd_, out)) ||
      (options.err == Stream::Capture && !CapturePipe(err_fd_, err))) {
    for (HANDLE h : {out, err})
      if (h != nullptr) ::CloseHandle(h);
    return;
  }
  const auto route = [&](Stream stream, DWORD standard, HANDLE& handle) {
    switch (stream) {
      case Stream::Capture:
        break;
      case Stream::Inherit:
        handle = ForChild(::GetStdHandle(standard));
        break;
      case Stream::Discard:
        handle = OpenForChild("NUL", GENERIC_WRITE, OPEN_EXISTING);
        break;
      case Stream::File:
        if (standard == STD_ERROR_HANDLE && options.out == Stream::File) {
          handle = ForChild(out);
        } else {
          handle = OpenForChild(options.output_file, GENERIC_WRITE, CREATE_ALWAYS);
        }
        break;
    }
  };
  route(options.out, STD_OUTPUT_HANDLE, out);
  route(options.err, STD_ERROR_HANDLE, err);
  const HANDLE in = OpenForChild("NUL", GENERIC_READ, OPEN_EXISTING);

  std::vector<HANDLE> inherited;
  for (HANDLE h : {in, out, err})
    if (h != nullptr && std::ranges::find(inherited, h) == inherited.end()) inherited.push_back(h);
  STARTUPINFOEXW info{};
  info.StartupInfo.cb = sizeof info;
  info.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  info.StartupInfo.hStdInput = in;
  info.StartupInfo.hStdOutput = out;
  info.StartupInfo.hStdError = err;
  SIZE_T size = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<char> attributes(size);
  info.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
  const bool listed = ::InitializeProcThreadAttributeList(info.lpAttributeList, 1, 0, &size) &&
                      ::UpdateProcThreadAttribute(
                          info.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                          inherited.data(), inherited.size() * sizeof(HANDLE), nullptr, nullptr);

  std::wstring line = platform::Widen(process::WindowsCommandLine(program, args));
  std::wstring env = EnvironmentBlock(options);
  PROCESS_INFORMATION started{};
  started_ = listed &&
             ::CreateProcessW(platform::Widen(program).c_str(), line.data(), nullptr, nullptr, TRUE,
                              CREATE_UNICODE_ENVIRONMENT | CREATE_NEW_PROCESS_GROUP |
                                  EXTENDED_STARTUPINFO_PRESENT,
                              env.data(), nullptr, &info.StartupInfo, &started);
  ::DeleteProcThreadAttributeList(info.lpAttributeList);
  for (HANDLE h : inherited) ::CloseHandle(h);
  if (started_) {
    ::CloseHandle(started.hThread);
    process_ = started.hProcess;
    pid_ = static_cast<pid_t>(started.dwProcessId);
  }
}

ChildProcess::~ChildProcess() {
  if (process_ != nullptr) {
    ::TerminateProcess(ProcessOf(process_), kKilledStatus);
    ::WaitForSingleObject(ProcessOf(process_), INFINITE);
    ::CloseHandle(ProcessOf(process_));
  }
  if (out_fd_ >= 0) ::_close(out_fd_);
  if (err_fd_ >= 0) ::_close(err_fd_);
}

bool ChildProcess::Signal(int sig) const {
  return process_ != nullptr &&
         ::TerminateProcess(ProcessOf(process_), static_cast<UINT>(128 + sig)) != 0;
}

bool ChildProcess::ReadUntil(const std::function<bool()>& done, milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (!done()) {
    if (!Pump(deadline)) return false;
  }
  return true;
}

bool ChildProcess::WaitForStderr(std::string_view needle, milliseconds limit) {
  return ReadUntil([&] { return err_.find(needle) != std::string::npos; }, limit);
}

int ChildProcess::Finish(milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (out_fd_ >= 0 || err_fd_ >= 0) {
    if (!Pump(deadline)) return -1;  // still writing at the limit: the destructor kills it
  }
  const std::optional<int> status = Reap(deadline);
  return status.value_or(-1);
}

// Nothing asks a Windows child to stop: it is ended at once, which counts as a signal's end.
int ChildProcess::Stop(milliseconds) {
  if (process_ == nullptr) return -1;
  ::TerminateProcess(ProcessOf(process_), kKilledStatus);
  (void)Reap(Clock::time_point::max());
  return -1;
}

bool ChildProcess::Running() {
  if (process_ == nullptr) return false;
  if (::WaitForSingleObject(ProcessOf(process_), 0) == WAIT_TIMEOUT) return true;
  (void)Reap(Clock::now());
  return false;
}

// One look at the open pipes, waiting a little while neither has anything; false when the
// deadline passed or none is open. The streams end with the child: a program it started may
// still hold their other ends (Wine's desktop process, started by the first program that loads
// the window library, keeps the handles of that program).
bool ChildProcess::Pump(Clock::time_point deadline) {
  for (;;) {
    if (out_fd_ < 0 && err_fd_ < 0) return false;
    const bool ended = process_ == nullptr || ::WaitForSingleObject(ProcessOf(process_), 0) == 0;
    const bool out = Drain(out_fd_, out_);
    const bool err = Drain(err_fd_, err_);
    if (out || err) return true;
    if (ended) {  // everything it wrote is in the pipes by now, and has been read
      for (int* fd : {&out_fd_, &err_fd_}) {
        if (*fd >= 0) ::_close(*fd);
        *fd = -1;
      }
      return true;
    }
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(milliseconds(5));
  }
}

// The exit status, or nothing at the deadline.
std::optional<int> ChildProcess::Reap(Clock::time_point deadline) {
  if (process_ == nullptr) return std::nullopt;
  const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now()).count();
  const DWORD wait = deadline == Clock::time_point::max()
                         ? INFINITE
                         : static_cast<DWORD>(std::max<long long>(left, 0));
  if (::WaitForSingleObject(ProcessOf(process_), wait) != WAIT_OBJECT_0) return std::nullopt;
  DWORD code = 0;
  ::GetExitCodeProcess(ProcessOf(process_), &code);
  ::CloseHandle(ProcessOf(process_));
  process_ = nullptr;
  pid_ = -1;
  return static_cast<int>(code);
}

}  // namespace tarnwick::testing
