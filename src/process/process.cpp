/*
 * Adapts the free function Run to the Runner interface through one shared instance.
 */
#include "process/process.h"

namespace tarnwick::process {
namespace {

class ProgramRunner final : public Runner {
 public:
  // Unqualified, Run would find this member and recurse.
  Outcome Run(const Command& command) override { return process::Run(command); }
};

}  // namespace

Runner& SystemRunner() {
  static ProgramRunner runner;
  return runner;
}

}  // namespace tarnwick::process
