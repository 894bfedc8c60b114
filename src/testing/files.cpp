/*
 * Passes each call on to the files:: helpers and replaces a result they could not give with a
 * plain default, so a test can compare without unwrapping.
 */
#include "testing/files.h"

namespace tarnwick::testing {

std::string ReadFile(const std::filesystem::path& path) {
  bool missing = false;
  return files::ReadFile(path.string(), missing).value_or(std::string());
}

void WriteFile(const std::filesystem::path& path, std::string_view content) {
  (void)files::WriteFile(path.string(), content, 0666, files::OpenMode::KeepExisting);
}

mode_t ModeOf(const std::filesystem::path& path) {
  return files::ModeOf(path.string()).value_or(0);
}

}  // namespace tarnwick::testing
