// Journal paths only POSIX makes: a FIFO, which would block an open that waits for a writer, and
// a symbolic link.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "poller/process_job_testing.h"

namespace tarnwick::poller {
namespace {

namespace fs = std::filesystem;

TEST(ProcessJob, AFifoOrLinkAsJournalIsReportedOnceAndJobsStillPrintOnce) {
  {
    SCOPED_TRACE("FIFO");
    ExpectUnusableJournalReported(
        [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "is a FIFO");
  }
  SCOPED_TRACE("symbolic link");
  ExpectUnusableJournalReported(
      [](const fs::path& p) {
        std::ofstream(p.string() + ".elsewhere") << "keep";
        fs::create_symlink(p.string() + ".elsewhere", p);
      },
      "is a symbolic link");
}

}  // namespace
}  // namespace tarnwick::poller
