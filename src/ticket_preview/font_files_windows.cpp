#include "ticket_preview/font_files.h"

#include <string>
#include <vector>

#include "platform/platform.h"

namespace tarnwick::ticket_preview {
namespace {

// Candidates by file name in the system's font folder, with the family wanted inside a
// collection (empty: any), best first.
struct Named {
  const char* file;
  const char* family = "";
};

// Fonts every Windows from 10 on ships, best first.
constexpr Named kMonospace[] = {{"consola.ttf"}, {"cour.ttf"}, {"lucon.ttf"}};
constexpr Named kChinese[] = {
    {"msyh.ttc", "Microsoft YaHei"}, {"msyh.ttf"}, {"simsun.ttc", "SimSun"}, {"simhei.ttf"}};
// Arial has Helvetica's metrics, as Courier New has Courier's.
constexpr Named kSans[] = {{"arial.ttf"}};
constexpr Named kSansBold[] = {{"arialbd.ttf"}};
constexpr Named kMono[] = {{"cour.ttf"}, {"consola.ttf"}};

// %WINDIR%\Fonts (C:\Windows\Fonts when the variable is missing).
std::string FontFolder() {
  std::string windows = platform::Environment("WINDIR");
  if (windows.empty()) windows = platform::Environment("SystemRoot");
  if (windows.empty()) windows = "C:\\Windows";
  return windows + "\\Fonts\\";
}

template <std::size_t N>
FontFile First(const Named (&names)[N], char32_t must_have) {
  const std::string folder = FontFolder();
  std::vector<std::string> paths;
  paths.reserve(N);
  std::vector<FontCandidate> candidates;
  for (const Named& name : names) paths.push_back(folder + name.file);
  for (std::size_t i = 0; i < N; ++i) candidates.push_back({paths[i].c_str(), names[i].family});
  return FirstFontWith(candidates, must_have);
}

}  // namespace

FontFiles FindFontFiles() { return {First(kMonospace, U'M'), First(kChinese, U'中')}; }

LayoutFontFiles FindLayoutFontFiles() {
  return {First(kSans, U'A'), First(kSansBold, U'A'), First(kMono, U'A'), First(kChinese, U'中')};
}

}  // namespace tarnwick::ticket_preview
