// Child processes on Windows: CreateProcessW with the command line quoted for the C runtime, the
// child's standard handles the only ones it inherits, and the agent's ends of the pipes opened
// for overlapped I/O, so one thread feeds the input and reads the output up to the deadline.
#include "process/process.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "platform/wide_text.h"
#include "platform/win32.h"
#include "platform/windows_error.h"
#include "process/windows_command_line.h"

namespace tarnwick::process {
namespace {

using Clock = std::chrono::steady_clock;

class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE h) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
  ~Handle() { Close(); }
  Handle(Handle&& other) noexcept : h_(std::exchange(other.h_, nullptr)) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      Close();
      h_ = std::exchange(other.h_, nullptr);
    }
    return *this;
  }
  HANDLE get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }
  void Close() {
    if (h_ != nullptr) ::CloseHandle(h_);
    h_ = nullptr;
  }

 private:
  HANDLE h_ = nullptr;
};

std::unexpected<Error> SystemFailure(std::string_view what, DWORD code) {
  return Fail(ErrorKind::Io, std::string(what) + ": " + platform::WindowsErrorText(code));
}

bool HasSeparator(std::string_view name) { return name.find_first_of("/\\:") != name.npos; }

bool IsFile(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The file to start: a name without a folder is looked up on PATH only (not in the agent's own or
// the current folder, where a planted program could sit), ".exe" added when it has no extension.
std::wstring Locate(const std::string& program) {
  const bool has_extension = program.find('.', program.find_last_of("/\\:") + 1) != program.npos;
  const auto candidate = [&](const std::string& path) {
    std::wstring wide = platform::Widen(path);
    if (IsFile(wide)) return wide;
    if (!has_extension && IsFile(wide + L".exe")) return wide + L".exe";
    return std::wstring();
  };
  if (HasSeparator(program)) return candidate(program);
  const std::string path = platform::Environment("PATH");
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find(';', start), path.size());
    std::string dir = path.substr(start, end - start);
    start = end + 1;
    if (dir.size() >= 2 && dir.front() == '"' && dir.back() == '"')
      dir = dir.substr(1, dir.size() - 2);
    if (dir.empty()) continue;
    if (std::wstring found = candidate(dir + "\\" + program); !found.empty()) return found;
  }
  return {};
}

std::unexpected<Error> NotFound(const std::string& program) {
  if (!HasSeparator(program)) {
    return Fail(ErrorKind::NotFound,
                "exec: \"" + program + "\": executable file not found in %PATH%");
  }
  return Fail(ErrorKind::NotFound,
              "fork/exec " + program + ": " + platform::WindowsErrorText(ERROR_FILE_NOT_FOUND));
}

// A pipe whose agent end does overlapped I/O (anonymous pipes cannot) and whose child end is
// inheritable. `inbound`: the agent reads.
struct Pipe {
  Handle agent;
  Handle child;
};

Result<Pipe> MakePipe(bool inbound) {
  static std::atomic<std::uint64_t> serial{0};
  const std::wstring name = platform::Widen(
      "\\\\.\\pipe\\tarnwick-agent-" + std::to_string(::GetCurrentProcessId()) + "-" +
      std::to_string(serial.fetch_add(1)) + "-" + std::to_string(::GetTickCount64()));
  Pipe pipe;
  pipe.agent = Handle(::CreateNamedPipeW(name.c_str(),
                                         (inbound ? PIPE_ACCESS_INBOUND : PIPE_ACCESS_OUTBOUND) |
                                             FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                         PIPE_TYPE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
                                         65536, 65536, 0, nullptr));
  if (!pipe.agent) return SystemFailure("pipe", ::GetLastError());
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  pipe.child = Handle(::CreateFileW(name.c_str(), inbound ? GENERIC_WRITE : GENERIC_READ, 0,
                                    &inherit, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!pipe.child) return SystemFailure("pipe", ::GetLastError());
  return pipe;
}

// Starts the program with the given standard handles, which are all it inherits; none: it gets
// none and no console.
Result<Handle> Start(const std::string& program, const std::vector<std::string>& args, HANDLE in,
                     HANDLE out) {
  const std::wstring file = Locate(program);
  if (file.empty()) return NotFound(program);
  std::wstring line = platform::Widen(WindowsCommandLine(program, args));

  STARTUPINFOEXW info{};
  info.StartupInfo.cb = sizeof info;
  std::vector<char> attribute_buffer;
  HANDLE inherited[] = {in, out};
  const bool with_handles = in != nullptr;
  DWORD flags = CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW;
  if (with_handles) {
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    attribute_buffer.resize(size);
    info.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attribute_buffer.data());
    if (!::InitializeProcThreadAttributeList(info.lpAttributeList, 1, 0, &size) ||
        !::UpdateProcThreadAttribute(info.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                     inherited, sizeof inherited, nullptr, nullptr)) {
      return SystemFailure("fork/exec " + program, ::GetLastError());
    }
    info.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    info.StartupInfo.hStdInput = in;
    info.StartupInfo.hStdOutput = out;
    info.StartupInfo.hStdError = out;
    flags |= EXTENDED_STARTUPINFO_PRESENT;
  } else {
    flags = CREATE_UNICODE_ENVIRONMENT | DETACHED_PROCESS;
  }
  PROCESS_INFORMATION started{};
  const BOOL ok = ::CreateProcessW(file.c_str(), line.data(), nullptr, nullptr, with_handles, flags,
                                   nullptr, nullptr, &info.StartupInfo, &started);
  const DWORD code = ::GetLastError();
  if (info.lpAttributeList != nullptr) ::DeleteProcThreadAttributeList(info.lpAttributeList);
  if (!ok) {
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return NotFound(program);
    return SystemFailure("fork/exec " + program, code);
  }
  ::CloseHandle(started.hThread);
  return Handle(started.hProcess);
}

// One overlapped operation on a pipe end; its buffer and record live until it has finished.
class Transfer {
 public:
  Transfer() : event_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    overlapped_.hEvent = event_.get();
  }
  ~Transfer() { Cancel(); }
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  // Starts a read or a write; false when the pipe has ended (or failed).
  bool Begin(HANDLE pipe, bool read, void* data, DWORD size) {
    pipe_ = pipe;
    overlapped_ = OVERLAPPED{};
    overlapped_.hEvent = event_.get();
    const BOOL done = read ? ::ReadFile(pipe, data, size, nullptr, &overlapped_)
                           : ::WriteFile(pipe, data, size, nullptr, &overlapped_);
    if (!done && ::GetLastError() != ERROR_IO_PENDING) return false;
    pending_ = true;
    return true;
  }
  // After the event fired: the bytes moved, or -1 when the pipe ended.
  long long Finish() {
    pending_ = false;
    DWORD n = 0;
    if (!::GetOverlappedResult(pipe_, &overlapped_, &n, FALSE)) return -1;
    return n;
  }
  void Cancel() {
    if (!pending_) return;
    ::CancelIoEx(pipe_, &overlapped_);
    DWORD n = 0;
    ::GetOverlappedResult(pipe_, &overlapped_, &n, TRUE);
    pending_ = false;
  }
  bool pending() const { return pending_; }
  HANDLE event() const { return event_.get(); }

 private:
  Handle event_;
  OVERLAPPED overlapped_{};
  HANDLE pipe_ = nullptr;
  bool pending_ = false;
};

// Feeds `input` to the child and collects its output until the output ends or the deadline.
void PumpIo(Handle& in, Handle& out, std::string_view input, Clock::time_point deadline,
            std::string& output) {
  if (input.empty()) in.Close();
  std::string buf(16384, '\0');
  std::size_t written = 0;
  Transfer reading;
  Transfer writing;
  while (out) {
    if (!reading.pending() &&
        !reading.Begin(out.get(), true, buf.data(), static_cast<DWORD>(buf.size()))) {
      break;
    }
    if (in && !writing.pending()) {
      const auto chunk = static_cast<DWORD>(std::min<std::size_t>(input.size() - written, 65536));
      if (!writing.Begin(in.get(), false, const_cast<char*>(input.data() + written), chunk)) {
        in.Close();
      }
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    HANDLE events[] = {reading.event(), writing.event()};
    const DWORD count = writing.pending() ? 2 : 1;
    const DWORD ready = ::WaitForMultipleObjects(count, events, FALSE, static_cast<DWORD>(left));
    if (ready == WAIT_OBJECT_0) {
      const long long n = reading.Finish();
      if (n < 0) break;
      output.append(buf.data(), static_cast<std::size_t>(n));
    } else if (ready == WAIT_OBJECT_0 + 1) {
      const long long n = writing.Finish();
      if (n >= 0) written += static_cast<std::size_t>(n);
      if (n < 0 || written == input.size()) {
        writing.Cancel();
        in.Close();
      }
    } else {
      break;  // the deadline, or the wait failed
    }
  }
  // Transfers still under way end before their buffers go.
}

}  // namespace

Outcome Run(const Command& command) {
  Outcome out;
  const auto deadline = Clock::now() + command.timeout;
  auto in_pipe = MakePipe(false);
  auto out_pipe = in_pipe ? MakePipe(true) : Result<Pipe>(std::unexpected(in_pipe.error()));
  if (!out_pipe) {
    out.status = std::unexpected(out_pipe.error());
    return out;
  }
  auto child = Start(command.program, command.args, in_pipe->child.get(), out_pipe->child.get());
  // The child holds its own copies; with ours closed, its exit ends the output.
  in_pipe->child.Close();
  out_pipe->child.Close();
  if (!child) {
    out.status = std::unexpected(child.error());
    return out;
  }
  PumpIo(in_pipe->agent, out_pipe->agent, command.input, deadline, out.output);
  in_pipe->agent.Close();
  out_pipe->agent.Close();

  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  bool killed = false;
  if (::WaitForSingleObject(child->get(), static_cast<DWORD>(std::max<long long>(left, 0))) !=
      WAIT_OBJECT_0) {
    ::TerminateProcess(child->get(), 1);
    killed = true;
    ::WaitForSingleObject(child->get(), INFINITE);
  }
  DWORD code = 0;
  if (!::GetExitCodeProcess(child->get(), &code)) {
    out.status = SystemFailure("wait", ::GetLastError());
  } else if (killed) {
    out.status = Fail(ErrorKind::Timeout, "signal: killed");
  } else if (code != 0) {
    out.status = Fail("exit status " + std::to_string(code));
  }
  return out;
}

// Nothing to reap on Windows: the process's handle is closed at once.
Result<void> StartDetached(const std::string& program, const std::vector<std::string>& args) {
  auto child = Start(program, args, nullptr, nullptr);
  if (!child) return std::unexpected(child.error());
  return {};
}

}  // namespace tarnwick::process
