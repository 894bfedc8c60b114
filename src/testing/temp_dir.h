// A fresh private folder for one test, removed with everything in it when the object goes.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tarnwick::testing {

class TempDir {
 public:
  // Creates <parent>/<prefix>-XXXXXX; an empty parent means the system's temporary folder
  // ($TMPDIR, else /tmp). Aborts the test program when the folder cannot be made, so a test never
  // goes on to write beside the real user's files.
  explicit TempDir(std::string_view prefix = "tarnwick", const std::filesystem::path& parent = {});
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::string Str() const { return path_.string(); }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

  // Writes `content` to the file `name` inside the folder (replacing it) and returns its path.
  std::filesystem::path Write(std::string_view name, std::string_view content) const;

 private:
  std::filesystem::path path_;
};

}  // namespace tarnwick::testing
