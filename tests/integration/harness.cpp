/*
 * Starts a child program with its output sent to a file and stops it within five seconds;
 * output_path_ must be initialised before child_, which reads it.
 */
#include "harness.h"

namespace tarnwick::integration {

using namespace std::chrono_literals;

Process::Process(const std::string& program, std::vector<std::string> args,
                 std::vector<std::string> env_overrides, std::string output_path)
    : output_path_(std::move(output_path)),
      child_(
          program, std::move(args),
          testing::ChildOptions().WithEnv(std::move(env_overrides)).WithOutputFile(output_path_)) {}

Process::~Process() { child_.Stop(5s); }

}  // namespace tarnwick::integration
