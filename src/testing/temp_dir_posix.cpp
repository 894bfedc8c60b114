/*
 * Makes the folder with mkdtemp, which picks the name and creates it with mode 0700 in one step.
 */
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "testing/temp_dir_system.h"

namespace tarnwick::testing {

std::filesystem::path MakePrivateFolder(const std::filesystem::path& base,
                                        const std::string& prefix, std::string& why) {
  std::string path = (base / (prefix + "-XXXXXX")).string();
  // mkdtemp replaces the X's in place, so path already names the new folder.
  if (::mkdtemp(path.data()) != nullptr) return path;
  why = std::strerror(errno);
  return {};
}

}  // namespace tarnwick::testing
