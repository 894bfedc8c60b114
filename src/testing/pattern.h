// Regular expressions (ECMAScript, as std::regex) for the tests' checks of generated text: log
// lines, ids, error messages. std::regex is instantiated once, in pattern.cpp: in each test file
// that used it, it cost seconds of every build.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::testing {

// A match's groups, the whole match first; none when the pattern did not match.
struct Match {
  std::vector<std::string> groups;

  explicit operator bool() const { return !groups.empty(); }
  const std::string& operator[](std::size_t group) const { return groups.at(group); }
};

// The pattern matches the whole text.
Match WholeMatch(std::string_view text, std::string_view pattern);

// The pattern matches a part of the text: the first such part.
Match FirstMatch(std::string_view text, std::string_view pattern);

}  // namespace tarnwick::testing
