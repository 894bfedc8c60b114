// Field-by-field equality of JSON records through their field tables, for records that declare
// no operator== of their own.
#pragma once

#include <optional>
#include <tuple>
#include <vector>

#include "base/json.h"

namespace tarnwick::fuzz {

template <class T>
bool SameValue(const T& a, const T& b);

template <class T>
bool SameValue(const std::vector<T>& a, const std::vector<T>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!SameValue(a[i], b[i])) return false;
  }
  return true;
}

template <class T>
bool SameValue(const std::optional<T>& a, const std::optional<T>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || SameValue(*a, *b);
}

template <class T>
bool SameValue(const T& a, const T& b) {
  if constexpr (json::Record<T>) {
    return std::apply(
        [&](const auto&... f) { return (SameValue(a.*(f.member), b.*(f.member)) && ...); },
        JsonFields(std::type_identity<T>{}));
  } else {
    return a == b;
  }
}

}  // namespace tarnwick::fuzz
