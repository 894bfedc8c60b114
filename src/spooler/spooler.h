// The outputs every print goes through. A driver output also implements DocumentSpooler and lays
// out a print document itself; callers test for it with AsDocumentSpooler.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"
#include "document/document.h"

namespace tarnwick::spooler {

class Spooler {
 public:
  virtual ~Spooler() = default;
  // A short label of the output and its target, shown in the status and activity texts.
  virtual std::string Name() const = 0;
  // Delivers the payload unchanged as one job; returns once the output took it all or failed.
  virtual Result<void> WriteRaw(std::string_view job_name, std::string_view payload) = 0;
};

class DocumentSpooler : public Spooler {
 public:
  // Prints the document as one job.
  virtual Result<void> WriteDocument(std::string_view job_name, document::Document doc) = 0;
  // The exact bytes (a PDF) the last successful WriteDocument or WriteRaw handed to the system,
  // handed over once, so the previews show what was printed; empty when none is kept.
  virtual std::string TakePrintedDocument() { return {}; }
};

// The driver interface of an output, or null when it only takes raw bytes.
inline DocumentSpooler* AsDocumentSpooler(Spooler& s) { return dynamic_cast<DocumentSpooler*>(&s); }

}  // namespace tarnwick::spooler
