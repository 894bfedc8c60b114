/*
 * Resolves which agent the options point at, asks it for a page address and turns the outcome into
 * console text and an exit status. The settings path leads to two neighbouring files, one with the
 * noted listen address and one with the key the request needs. An error from either step travels
 * up unchanged in the Result, and only the printing step turns its kind into words.
 */
#include "shell/page_address.h"

#include "base/text.h"
#include "config/config.h"
#include "files/files.h"
#include "webui/page_key.h"
#include "webui/page_link.h"

namespace tarnwick::shell {
namespace {

constexpr char kStartIt[] =
    "Start it from the applications menu (Tarnwick Local Print Agent) or with tarnwick-agent, "
    "then try again.";

}  // namespace

std::string RunningAgentAddress(const Options& options) {
  if (options.addr_given) return options.addr;
  auto settings = config::SettingsPath(options.config);
  if (!settings) return options.addr;
  bool missing = false;
  auto noted =
      files::ReadFile(config::BesideSettings(*settings, config::kPageAddressFileName), missing);
  // With no note, or a blank one, the view is empty and the result falls back to options.addr. The
  // view points into `noted`, so the address is copied into a string on return.
  const std::string_view addr = noted ? text::TrimSpace(*noted) : std::string_view();
  return addr.empty() ? options.addr : std::string(addr);
}

Result<std::string> RunningAgentPageAddress(const Options& options) {
  auto settings = config::SettingsPath(options.config);
  if (!settings) return std::unexpected(settings.error());
  // Without a key the function returns here, before any request is made.
  auto key = webui::ReadPageKey(config::BesideSettings(*settings, config::kPageKeyFileName));
  if (!key) return std::unexpected(key.error());
  return webui::RequestPageAddress(RunningAgentAddress(options), *key);
}

int PrintPageAddress(const Options& options, std::FILE* out, std::FILE* err) {
  auto address = RunningAgentPageAddress(options);
  if (address) {
    // Only the address goes to `out`, so a script can capture it alone; the hint goes to `err`.
    std::fprintf(out, "%s\n", address->c_str());
    std::fputs("Open this address in a browser on this computer within 2 minutes; it works once.\n",
               err);
    return 0;
  }
  const std::string where = RunningAgentAddress(options);
  switch (address.error().kind) {
    case ErrorKind::NotFound:
      std::fprintf(err, "No Tarnwick Local Print Agent has run with these settings yet. %s\n",
                   kStartIt);
      break;
    case ErrorKind::Refused:
      std::fprintf(err, "No Tarnwick Local Print Agent is running at %s. %s\n", where.c_str(),
                   kStartIt);
      break;
    case ErrorKind::Invalid:
      std::fprintf(err,
                   "The Tarnwick Local Print Agent at %s runs with other settings. Give the same "
                   "-config it was started with.\n",
                   where.c_str());
      break;
    default:
      std::fprintf(err, "Could not get an address from the Tarnwick Local Print Agent at %s: %s\n",
                   where.c_str(), address.error().message.c_str());
      break;
  }
  return 1;
}

}  // namespace tarnwick::shell
