#include "poller/print_journal.h"

#include <fmt/format.h>
#include <zlib.h>

#include <algorithm>
#include <charconv>

#include "base/base64.h"
#include "files/files.h"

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
  // Eight hex digits, a blank and at least one Base64 character make 10. An empty key gives
  // "00000000 ", 9 characters, so it would not come back.
  if (line.size() < 10 || line[8] != ' ') return false;
  std::uint32_t crc = 0;
  const auto [end, ec] = std::from_chars(line.data(), line.data() + 8, crc, 16);
  // from_chars stops at the first character that is no hex digit, so the end check demands all
  // eight.
  if (ec != std::errc() || end != line.data() + 8) return false;
  auto decoded =
      base64::Decode(line.substr(9), base64::Alphabet::Standard, base64::Padding::Required);
  if (!decoded || decoded->empty() || CrcOf(*decoded) != crc) return false;
  key = std::move(*decoded);
  return true;
}

}  // namespace

std::string JournalLine(std::string_view key) {
  return fmt::format("{:08x} {}\n", CrcOf(key), base64::Encode(key));
}

// compact_at_ is computed from window_, so window_ must stay declared before it. A window of 0
// becomes 1, which gives a bound of 4 lines.
PrintJournal::PrintJournal(std::string path, std::size_t window, int fd)
    : path_(std::move(path)),
      window_(std::max<std::size_t>(window, 1)),
      compact_at_(kCompactFactor * window_),
      fd_(fd) {}

PrintJournal::~PrintJournal() {
  if (fd_ >= 0) files::Close(fd_);
}

Result<std::unique_ptr<PrintJournal>> PrintJournal::Open(std::string path, std::size_t window,
                                                         Contents& contents) {
  contents = {};
  if (auto made = files::MakeDirs(files::DirName(path), kDirMode); !made) {
    return std::unexpected(made.error());
  }
  // Tokens are no secret, but the folder's other files are private too.
  auto fd =
      files::OpenForAppend(path, kFileMode, files::OpenMode::Exact, files::FileKind::RegularOnly);
  if (!fd) return std::unexpected(fd.error());
  std::unique_ptr<PrintJournal> journal(new PrintJournal(std::move(path), window, *fd));

  bool cut_head = false;
  auto data = files::ReadTail(*fd, journal->path_, kMaxReadBytes, cut_head);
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
  auto fd =
      files::OpenForAppend(path_, kFileMode, files::OpenMode::Exact, files::FileKind::RegularOnly);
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
  if (auto written = files::WriteAll(fd_, line, path_); !written) return written;
  if (auto synced = files::SyncToDisk(fd_, path_); !synced) return synced;
  needs_newline_ = false;
  ++lines_;
  return {};
}

Result<void> PrintJournal::Compact(std::span<const std::string> keys) {
  std::string data;
  data.reserve(keys.size() * 48);
  for (const std::string& key : keys) data += JournalLine(key);
  // Closed first, so no descriptor lingers on the replaced file.
  if (fd_ >= 0) files::Close(fd_);
  fd_ = -1;
  auto replaced = files::ReplaceFile(path_, data, kFileMode);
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
