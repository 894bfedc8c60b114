// How a store job becomes a print document for a driver output: its own print IR completed from
// the job's paper settings, or a document built from its preview lines.
#pragma once

#include <cstdint>

#include "document/document.h"
#include "poller/agent_job.h"

namespace tarnwick::poller {

// The job's print IR when it has copies (gaps filled from the job, then normalised), otherwise
// the fallback document of its preview lines. The Base64 payload is never used here.
document::NormalizedDocument JobToDocument(const AgentJob& job);

// Whether the job carries a print layout that draws something: a print IR with copies whose
// operations hold text, rules, symbols or pictures.
bool HasPrintLayout(const AgentJob& job);

// The number of copies the document prints, at least 1.
std::int64_t MaxCopiesCount(const document::NormalizedDocument& doc);

}  // namespace tarnwick::poller
