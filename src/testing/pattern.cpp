/*
 * Compiles the pattern anew on each call, matches it against the text and copies the groups into a
 * Match. The copies are needed because std::regex results hold only iterators into the caller's
 * text. A malformed pattern throws std::regex_error.
 */
#include "testing/pattern.h"

#include <regex>

namespace tarnwick::testing {
namespace {

// A group that took no part becomes an empty string, so the numbering holds: (a)|(b) on "b" gives
// "b", "", "b".
Match Groups(const std::match_results<std::string_view::const_iterator>& m) {
  Match out;
  for (const auto& group : m) out.groups.push_back(group.str());
  return out;
}

}  // namespace

Match WholeMatch(std::string_view text, std::string_view pattern) {
  std::match_results<std::string_view::const_iterator> m;
  if (!std::regex_match(text.begin(), text.end(), m, std::regex(pattern.begin(), pattern.end())))
    return {};
  return Groups(m);
}

Match FirstMatch(std::string_view text, std::string_view pattern) {
  std::match_results<std::string_view::const_iterator> m;
  if (!std::regex_search(text.begin(), text.end(), m, std::regex(pattern.begin(), pattern.end())))
    return {};
  return Groups(m);
}

}  // namespace tarnwick::testing
