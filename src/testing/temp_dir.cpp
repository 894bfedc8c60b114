/*
 * The constructor gets its folder from MakePrivateFolder and either leaves path_ set or ends the
 * process, so Write and the destructor use path_ unchecked.
 */
#include "testing/temp_dir.h"

#include <cstdlib>
#include <iostream>

#include "testing/files.h"
#include "testing/temp_dir_system.h"

namespace tarnwick::testing {

namespace fs = std::filesystem;

TempDir::TempDir(std::string_view prefix, const fs::path& parent) {
  std::error_code ec;
  const fs::path base = parent.empty() ? fs::temp_directory_path(ec) : parent;
  std::string why;
  // Skipped when the lookup of the temporary folder failed; the reason is then in ec, not in why.
  if (!ec) path_ = MakePrivateFolder(base, std::string(prefix), why);
  if (path_.empty()) {
    std::cerr << "TempDir: cannot create a folder " << prefix << "-* in " << base << ": "
              << (ec ? ec.message() : why) << "\n";
    std::abort();
  }
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code form keeps a failed removal from throwing out of the destructor.
  fs::remove_all(path_, ignored);
}

fs::path TempDir::Write(std::string_view name, std::string_view content) const {
  const fs::path file = path_ / name;
  WriteFile(file, content);
  return file;
}

}  // namespace tarnwick::testing
