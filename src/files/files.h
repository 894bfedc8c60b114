// Folder steps every module that keeps files shares: a folder made with its missing parents, the
// folder part of a path, a file flushed to the disk, and the "op path: reason" form of a failed
// system call.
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

// Flushes what was written to `fd` down to the disk itself, so it survives a power cut: the
// data and what is needed to read it back. Fails as "sync <path>: <reason>".
Result<void> SyncToDisk(int fd, const std::string& path);

// "open /x/config.json: no such file or directory": the operation, the path and the system's
// reason for `err`; NotFound for ENOENT, Io for everything else.
Error OsError(std::string_view op, const std::string& path, int err);

}  // namespace tarnwick::files
