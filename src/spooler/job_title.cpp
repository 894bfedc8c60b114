/*
 * Chooses the title first and escapes it second, so a fallback is escaped too.
 */
#include "spooler/job_title.h"

#include "base/text.h"

namespace tarnwick::spooler {

std::string JobTitle(std::string_view job_name, std::string_view fallback) {
  return text::EscapeControls(text::IsBlank(job_name) ? fallback : job_name);
}

}  // namespace tarnwick::spooler
