// File steps every module that keeps files shares: a file replaced so that a crash or power cut
// leaves either the old or the new content, files read, written, removed or made private,
// appends and tails for the journal and the log, folders made with their missing parents, a
// file flushed to the disk, and the "op path: reason" form of a failed system call.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace tarnwick::files {

// How a new folder's permissions come out: as mkdir gives them (the umask applied), or exactly
// the mode asked for, for files another program reads with fixed expectations.
enum class FolderMode { LessUmask, Exact };

// Creates `dir` and every missing parent with `mode`; an existing folder is fine, a file in the
// way is not. Someone else creating a folder at the same time is fine too.
Result<void> MakeDirs(const std::string& dir, mode_t mode,
                      FolderMode folder_mode = FolderMode::LessUmask);

// How paths are written: '/' between names, and on Windows a backslash too, under a drive's
// root (C:\).
enum class PathStyle { Posix, Windows };
// This system's style.
PathStyle NativePathStyle();

// The folder part of a path: "/a/b" for "/a/b/c", "." for "c", "/" for "/c", and in the
// Windows style C:\ for C:\c.
std::string DirName(std::string_view path, PathStyle style = NativePathStyle());

// Writes `data` to `path` + ".tmp" (created with `mode`, flushed to disk) and renames it onto
// `path`, then flushes the folder. When the rename fails the bytes are written to `path`
// directly. On failure the temporary file is removed and `path` is left as it was, unless the
// direct write itself failed part-way.
Result<void> ReplaceFile(const std::string& path, std::string_view data, mode_t mode);

// Reads a whole file. `missing` is set (and the result empty) when the file does not exist.
Result<std::string> ReadFile(const std::string& path, bool& missing);

// Sets an existing regular file that group or others may access to 0600, and such a folder to
// 0700: true when its mode was changed, false when it was already private or does not exist.
Result<bool> MakePrivate(const std::string& path);

// Whether a file that is written keeps the mode it has (a new one gets `mode` less the umask) or
// is set to the mode asked for.
enum class OpenMode { KeepExisting, Exact };

// Writes `data` to `path`, replacing what was there; with OpenMode::Exact the file's mode is set
// to `mode` whatever the umask. Not flushed to disk: for files that are cheap to write again.
Result<void> WriteFile(const std::string& path, std::string_view data, mode_t mode,
                       OpenMode open_mode = OpenMode::Exact);

// Removes the file; one that is not there is fine.
Result<void> RemoveFile(const std::string& path);

// RegularOnly refuses (kind Invalid, "PATH is a FIFO, not a regular file") a symbolic link, FIFO,
// device, socket or folder in the file's place without waiting on it, so a FIFO cannot block.
enum class FileKind { Any, RegularOnly };

// Opens `path` for reading and appending, creating it with `mode`. The descriptor is the
// caller's, closed with Close.
Result<int> OpenForAppend(const std::string& path, mode_t mode,
                          OpenMode open_mode = OpenMode::KeepExisting,
                          FileKind kind = FileKind::Any);
void Close(int fd);

// Writes all of `data` to `fd`, going on after interrupted calls. `path` names it in errors.
Result<void> WriteAll(int fd, std::string_view data, const std::string& path);
// The last `limit` bytes of the open file (all of it when smaller); `cut` is set when the file
// holds more.
Result<std::string> ReadTail(int fd, const std::string& path, std::size_t limit, bool& cut);
// The size of the open file; 0 when it cannot be told.
std::uint64_t SizeOf(int fd);
// Renames `from` onto `to`, replacing it.
Result<void> Rename(const std::string& from, const std::string& to);

// Whether something (a file, a folder, ...) is at `path`.
bool Exists(const std::string& path);
// The permission bits (07777) of what is at `path`.
Result<mode_t> ModeOf(const std::string& path);
// Whether `path` is a regular file this user may run.
bool IsExecutableFile(const std::string& path);

// The process's standard error, for writers that also log there.
inline constexpr int kStandardError = 2;

// Flushes what was written to `fd` down to the disk itself, so it survives a power cut: the
// data and what is needed to read it back. Fails as "sync <path>: <reason>".
Result<void> SyncToDisk(int fd, const std::string& path);

// "open /x/config.json: no such file or directory": the operation, the path and the system's
// reason for `err`; NotFound for ENOENT, Io for everything else.
Error OsError(std::string_view op, const std::string& path, int err);

}  // namespace tarnwick::files
