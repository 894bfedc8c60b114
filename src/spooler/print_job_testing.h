// Print jobs for the tests of the outputs: one form given, the other unset.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "document/document.h"
#include "spooler/spooler.h"

namespace tarnwick::spooler {

// A job of `bytes`; `name` must outlive the job.
inline PrintJob BytesJob(std::string_view name, std::string bytes) {
  return {.name = name,
          .bytes = [bytes = std::move(bytes)] { return bytes; },
          .document = {},
          .document_name = {}};
}

// A job of `doc` without bytes; `name` must outlive the job.
inline PrintJob DocumentJob(std::string_view name, document::NormalizedDocument doc) {
  return {.name = name,
          .bytes = {},
          .document = [doc = std::move(doc)] { return doc; },
          .document_name = {}};
}

}  // namespace tarnwick::spooler
