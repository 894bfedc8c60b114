/*
 * Binary mode keeps the bytes unchanged in both directions, and a file that cannot be opened reads
 * as empty.
 */
#include "testing/files.h"

#include <sys/stat.h>

#include <fstream>
#include <iterator>

namespace tarnwick::testing {

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::filesystem::path& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

mode_t ModeOf(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  // Drops the file type bits: a regular file's 0100644 becomes 0644.
  return st.st_mode & 07777;
}

}  // namespace tarnwick::testing
