// Field-by-field equality of JSON records through their field tables, for records that declare
// no operator== of their own.
#pragma once

#include <optional>
#include <tuple>
#include <vector>

#include "base/json.h"

namespace tarnwick::fuzz {

template <class T>
bool sameValue(const T& a, const T& b);

template <class T>
bool sameValue(const std::vector<T>& a, const std::vector<T>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!sameValue(a[i], b[i])) return false;
  }
  return true;
}

template <class T>
bool sameValue(const std::optional<T>& a, const std::optional<T>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || sameValue(*a, *b);
}

template <class T>
bool sameValue(const T& a, const T& b) {
  if constexpr (json::Record<T>) {
    return std::apply(
        [&](const auto&... f) { return (sameValue(a.*(f.member), b.*(f.member)) && ...); },
        jsonFields(std::type_identity<T>{}));
  } else {
    return a == b;
  }
}

}  // namespace tarnwick::fuzz
