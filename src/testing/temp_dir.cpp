/*
 * Keeps one folder on disk for the object's lifetime: mkdtemp makes it, the destructor deletes the
 * tree.
 */
#include "testing/temp_dir.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "testing/files.h"

namespace tarnwick::testing {

namespace fs = std::filesystem;

TempDir::TempDir(std::string_view prefix, const fs::path& parent) {
  std::error_code ec;
  const fs::path base = parent.empty() ? fs::temp_directory_path(ec) : parent;
  std::string pattern = (base / (std::string(prefix) + "-XXXXXX")).string();
  // mkdtemp writes the final name into pattern itself, and ec is tested first so that nothing is
  // created after a failed lookup.
  if (ec || ::mkdtemp(pattern.data()) == nullptr) {
    std::cerr << "TempDir: cannot create " << pattern << ": "
              << (ec ? ec.message() : std::strerror(errno)) << "\n";
    std::abort();
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing filesystem_error out of the
  // destructor.
  fs::remove_all(path_, ignored);
}

fs::path TempDir::Write(std::string_view name, std::string_view content) const {
  const fs::path file = path_ / name;
  WriteFile(file, content);
  return file;
}

}  // namespace tarnwick::testing
