#include "poller/print_journal.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "base/base64.h"
#include "base/files.h"
#include "config/files.h"

namespace tarnwick::poller {
namespace {

constexpr mode_t kFileMode = 0600;
constexpr mode_t kDirMode = 0700;

std::uint32_t CrcOf(std::string_view s) {
  return static_cast<std::uint32_t>(
      ::crc32(0L, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size())));
}

// The key of one line without its line feed, or nothing when the line is torn or corrupt.
bool ParseLine(std::string_view line, std::string& key) {
  if (line.size() < 10 || line[8] != ' ') return false;
  std::uint32_t crc = 0;
  const auto [end, ec] = std::from_chars(line.data(), line.data() + 8, crc, 16);
  if (ec != std::errc() || end != line.data() + 8) return false;
  auto decoded =
      base64::Decode(line.substr(9), base64::Alphabet::Standard, base64::Padding::Required);
  if (!decoded || decoded->empty() || CrcOf(*decoded) != crc) return false;
  key = std::move(*decoded);
  return true;
}

Result<std::string> ReadTail(int fd, const std::string& path, bool& cut_head) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::unexpected(files::OsError("stat", path, errno));
  const auto size = static_cast<std::size_t>(st.st_size);
  const std::size_t want = std::min(size, PrintJournal::kMaxReadBytes);
  cut_head = want < size;
  std::string data(want, '\0');
  std::size_t got = 0;
  while (got < want) {
    const ssize_t n =
        ::pread(fd, data.data() + got, want - got, static_cast<off_t>(size - want + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(files::OsError("read", path, errno));
    if (n == 0) break;  // shrunk meanwhile
    got += static_cast<std::size_t>(n);
  }
  data.resize(got);
  return data;
}

Result<void> WriteAll(int fd, std::string_view data, const std::string& path) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(files::OsError("write", path, errno));
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

std::string_view KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "no regular file";
}

std::unexpected<Error> NotRegular(const std::string& path, std::string_view what) {
  return Fail(ErrorKind::Invalid, fmt::format("{} is {}, not a regular file", path, what));
}

// Only a regular file will do: a symbolic link is not followed, and the open does not wait, so a
// FIFO or a device put in the journal's place is refused at once instead of blocking the loop.
Result<int> OpenForAppend(const std::string& path) {
  const int fd = ::open(
      path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, kFileMode);
  if (fd < 0) {
    const int err = errno;
    if (err == ELOOP) return NotRegular(path, "a symbolic link");
    if (err == EISDIR) return NotRegular(path, "a folder");
    return std::unexpected(files::OsError("open", path, err));
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    return std::unexpected(files::OsError("stat", path, err));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return NotRegular(path, KindOf(st.st_mode));
  }
  return fd;  // O_NONBLOCK may stay: reads and writes of a regular file never wait on it
}

}  // namespace

std::string JournalLine(std::string_view key) {
  return fmt::format("{:08x} {}\n", CrcOf(key), base64::Encode(key));
}

PrintJournal::PrintJournal(std::string path, std::size_t window, int fd)
    : path_(std::move(path)),
      window_(std::max<std::size_t>(window, 1)),
      compact_at_(kCompactFactor * window_),
      fd_(fd) {}

PrintJournal::~PrintJournal() {
  if (fd_ >= 0) ::close(fd_);
}

Result<std::unique_ptr<PrintJournal>> PrintJournal::Open(std::string path, std::size_t window,
                                                         Contents& contents) {
  contents = {};
  if (auto made = files::MakeDirs(files::DirName(path), kDirMode); !made) {
    return std::unexpected(made.error());
  }
  auto fd = OpenForAppend(path);
  if (!fd) return std::unexpected(fd.error());
  std::unique_ptr<PrintJournal> journal(new PrintJournal(std::move(path), window, *fd));
  // Tokens are no secret, but the folder's other files are private too.
  (void)::fchmod(*fd, kFileMode);

  bool cut_head = false;
  auto data = ReadTail(*fd, journal->path_, cut_head);
  if (!data) return std::unexpected(data.error());
  std::string_view rest = *data;
  if (cut_head) {  // the first line read is only the end of one
    const auto nl = rest.find('\n');
    rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
    journal->lines_ = journal->compact_at_ + 1;  // far too big: rewrite it soon
  }
  while (!rest.empty()) {
    const auto nl = rest.find('\n');
    if (nl == std::string_view::npos) {  // a torn append
      ++contents.skipped;
      journal->needs_newline_ = true;
      break;
    }
    const std::string_view line = rest.substr(0, nl);
    rest.remove_prefix(nl + 1);
    if (line.empty()) continue;
    ++journal->lines_;
    std::string key;
    if (ParseLine(line, key)) {
      contents.keys.push_back(std::move(key));
    } else {
      ++contents.skipped;
    }
  }
  return journal;
}

Result<void> PrintJournal::Reopen() {
  if (fd_ >= 0) return {};
  auto fd = OpenForAppend(path_);
  if (!fd) return std::unexpected(fd.error());
  fd_ = *fd;
  return {};
}

Result<void> PrintJournal::AppendLine(std::string_view line) {
  if (auto opened = Reopen(); !opened) return opened;
  std::string after_torn;
  if (needs_newline_) line = after_torn.append("\n").append(line);
  // Until a write goes through whole, the file may end in a part of this line.
  needs_newline_ = true;
  if (auto written = WriteAll(fd_, line, path_); !written) return written;
  if (::fdatasync(fd_) != 0) return std::unexpected(files::OsError("sync", path_, errno));
  needs_newline_ = false;
  ++lines_;
  return {};
}

Result<void> PrintJournal::Compact(std::span<const std::string> keys) {
  std::string data;
  data.reserve(keys.size() * 48);
  for (const std::string& key : keys) data += JournalLine(key);
  // Closed first, so no descriptor lingers on the replaced file.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  auto replaced = config::ReplaceFile(path_, data, kFileMode);
  if (!replaced) {
    compact_at_ = lines_ + window_;
    (void)Reopen();  // the old file is still there; appends go on
    return replaced;
  }
  lines_ = keys.size();
  needs_newline_ = false;
  compact_at_ = kCompactFactor * window_;
  return Reopen();  // on failure the next append tries again
}

}  // namespace tarnwick::poller
