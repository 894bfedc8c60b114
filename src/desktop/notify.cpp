#include "desktop/notify.h"

#include <chrono>
#include <string>

#include "process/process.h"

namespace tarnwick::desktop {
namespace {

constexpr std::chrono::milliseconds kNotifierTimeout{5000};

}  // namespace

void Notify(std::string_view title, std::string_view body) {
  // "--" ends the options, so no text is ever read as one.
  (void)process::Run(process::Command{
      "notify-send",
      {"--app-name=Tarnwick Local Print Agent", "--icon=app.brellum.tarnwick-agent", "--",
       std::string(title), std::string(body)},
      "",
      kNotifierTimeout});
}

}  // namespace tarnwick::desktop
