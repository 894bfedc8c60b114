// A small command-line parser with the conventions of Go's flag package: "-name" or "--name",
// values as "-name=value" or "-name value", flags switched on by their name alone (or set with
// "-flag=true" / "-flag=false"), and parsing stops at the first argument that is not an option.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::shell {

class FlagSet {
 public:
  enum class Outcome { Parsed, Help, Malformed };

  explicit FlagSet(std::string program) : program_(std::move(program)) {}

  // Registers an option whose current value of `*target` is its default. Targets must outlive
  // the parse.
  void Text(std::string name, std::string* target, std::string help);
  void Flag(std::string name, bool* target, std::string help);

  // Parses the arguments after the program name. On Help or Malformed, Diagnostics() holds the
  // text meant for standard error: the error line (Malformed only), then the usage summary.
  Outcome Parse(std::span<const std::string> args);
  const std::string& Diagnostics() const { return diagnostics_; }
  // True when the last Parse set option `name` on the command line.
  bool Given(std::string_view name) const;
  // The arguments left after the first non-option.
  const std::vector<std::string>& Rest() const { return rest_; }

  // Every option in name order with its help text and its default when it is not the zero one.
  std::string Usage() const;

 private:
  struct Option {
    std::string name;
    std::string help;
    std::string default_text;
    std::string* text = nullptr;
    bool* flag = nullptr;
  };
  const Option* Find(std::string_view name) const;
  Outcome Fail(std::string message);

  std::string program_;
  std::vector<Option> options_;
  std::string diagnostics_;
  std::vector<std::string> rest_;
  std::vector<std::string> given_;
};

}  // namespace tarnwick::shell
