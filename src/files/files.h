// File steps every module that keeps files shares: a file replaced so that a crash or power cut
// leaves either the old or the new content, a file read whole or made private, a folder made with
// its missing parents, the folder part of a path, a file flushed to the disk, and the
// "op path: reason" form of a failed system call.
#pragma once

#include <sys/types.h>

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

// The folder part of a path: "/a/b" for "/a/b/c", "." for "c", "/" for "/c".
std::string DirName(std::string_view path);

// Writes `data` to `path` + ".tmp" (created with `mode`, flushed to disk) and renames it onto
// `path`, then flushes the folder. When the rename fails the bytes are written to `path`
// directly. On failure the temporary file is removed and `path` is left as it was, unless the
// direct write itself failed part-way.
Result<void> ReplaceFile(const std::string& path, std::string_view data, mode_t mode);

// Reads a whole file. `missing` is set (and the result empty) when the file does not exist.
Result<std::string> ReadFile(const std::string& path, bool& missing);

// Sets an existing regular file that group or others may access to 0600: true when its mode
// was changed, false when it was already private or does not exist.
Result<bool> MakePrivate(const std::string& path);

// Flushes what was written to `fd` down to the disk itself, so it survives a power cut: the
// data and what is needed to read it back. Fails as "sync <path>: <reason>".
Result<void> SyncToDisk(int fd, const std::string& path);

// "open /x/config.json: no such file or directory": the operation, the path and the system's
// reason for `err`; NotFound for ENOENT, Io for everything else.
Error OsError(std::string_view op, const std::string& path, int err);

}  // namespace tarnwick::files
