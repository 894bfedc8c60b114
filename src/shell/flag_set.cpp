#include "shell/flag_set.h"

#include <algorithm>
#include <array>
#include <optional>

#include "base/text.h"

namespace tarnwick::shell {
namespace {

// The spellings strconv.ParseBool accepts, so scripts written for similar tools keep working.
std::optional<bool> ParseBool(std::string_view s) {
  constexpr std::array<std::string_view, 6> kTrue = {"1", "t", "T", "TRUE", "true", "True"};
  constexpr std::array<std::string_view, 6> kFalse = {"0", "f", "F", "FALSE", "false", "False"};
  if (std::ranges::find(kTrue, s) != kTrue.end()) return true;
  if (std::ranges::find(kFalse, s) != kFalse.end()) return false;
  return std::nullopt;
}

}  // namespace

void FlagSet::Text(std::string name, std::string* target, std::string help) {
  // The default is copied as text now, so Usage still shows it after Parse has overwritten the
  // target.
  options_.push_back(Option{std::move(name), std::move(help), *target, target, nullptr});
}

void FlagSet::Flag(std::string name, bool* target, std::string help) {
  options_.push_back(
      Option{std::move(name), std::move(help), *target ? "true" : "false", nullptr, target});
}

// The pointer leads into options_, so registering another option may invalidate it.
const FlagSet::Option* FlagSet::Find(std::string_view name) const {
  for (const Option& o : options_)
    if (o.name == name) return &o;
  return nullptr;
}

FlagSet::Outcome FlagSet::Fail(std::string message) {
  diagnostics_ = std::move(message) + "\n" + Usage();
  return Outcome::Malformed;
}

FlagSet::Outcome FlagSet::Parse(std::span<const std::string> args) {
  diagnostics_.clear();
  rest_.clear();
  given_.clear();
  std::size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg.size() < 2 || arg[0] != '-') break;  // "-" alone is not an option either
    std::string_view name = arg.substr(1);
    if (name[0] == '-') {
      name.remove_prefix(1);
      if (name.empty()) {  // "--" ends the options and is consumed
        ++i;
        break;
      }
    }
    if (name.empty() || name[0] == '-' || name[0] == '=')
      return Fail("bad flag syntax: " + std::string(arg));

    std::optional<std::string_view> value;
    if (const auto eq = name.find('=', 1); eq != std::string_view::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    const Option* option = Find(name);
    if (option == nullptr) {
      if (name == "h" || name == "help") {
        diagnostics_ = Usage();
        return Outcome::Help;
      }
      return Fail("flag provided but not defined: -" + std::string(name));
    }
    given_.push_back(option->name);
    if (option->flag != nullptr) {
      if (!value) {
        *option->flag = true;
        continue;
      }
      const auto parsed = ParseBool(*value);
      if (!parsed)
        return Fail("invalid boolean value " + text::Quote(*value) + " for -" + std::string(name) +
                    ": parse error");
      *option->flag = *parsed;
      continue;
    }
    if (!value) {
      if (i + 1 >= args.size()) return Fail("flag needs an argument: -" + std::string(name));
      value = args[++i];
    }
    *option->text = std::string(*value);
  }
  rest_.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  return Outcome::Parsed;
}

bool FlagSet::Given(std::string_view name) const {
  return std::ranges::find(given_, name) != given_.end();
}

std::string FlagSet::Usage() const {
  // Sorts pointers, so options_ itself keeps its registration order.
  std::vector<const Option*> sorted;
  sorted.reserve(options_.size());
  for (const Option& o : options_) sorted.push_back(&o);
  std::ranges::sort(sorted, {}, &Option::name);

  std::string out = "Usage of " + program_ + ":\n";
  for (const Option* o : sorted) {
    out += "  -" + o->name;
    if (o->text != nullptr) out += " string";
    out += "\n    \t" + o->help;
    if (o->text != nullptr && !o->default_text.empty())
      out += " (default " + text::Quote(o->default_text) + ")";
    if (o->flag != nullptr && o->default_text == "true") out += " (default true)";
    out += "\n";
  }
  return out;
}

}  // namespace tarnwick::shell
