// What a driver output (one that lays documents out itself) prints for a job: the job's document,
// or without one the text lines of its bytes as a 4x6in document; empty bytes print nothing.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "document/document.h"
#include "spooler/spooler.h"

namespace tarnwick::spooler {

// The 4x6in document of the payload's lines (split at every line feed).
document::NormalizedDocument FallbackDocument(std::string_view payload);

// Prints the job's document through `write`, which returns the PDF of what it printed; the
// outcome carries the document and that PDF.
PrintOutcome PrintDriverDocument(
    const PrintJob& job,
    const std::function<Result<std::string>(std::string_view job_name,
                                            const document::NormalizedDocument& doc)>& write);

}  // namespace tarnwick::spooler
