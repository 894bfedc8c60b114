// What every fuzz target shares: a broken invariant prints its reason and aborts, so libFuzzer
// records the input as a crash; and small helpers to cut one input into several.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace tarnwick::fuzz {

[[noreturn]] inline void fail(const char* file, int line, const char* what) {
  std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, what);
  std::abort();
}

#define FUZZ_CHECK(cond)                                            \
  do {                                                              \
    if (!(cond)) ::tarnwick::fuzz::fail(__FILE__, __LINE__, #cond); \
  } while (false)

inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Takes the text before the first `sep` (all of it when there is none) off the front of `rest`.
inline std::string_view TakeField(std::string_view& rest, char sep) {
  const std::size_t at = rest.find(sep);
  const std::string_view field = rest.substr(0, at);
  rest.remove_prefix(at == std::string_view::npos ? rest.size() : at + 1);
  return field;
}

// Takes one byte off the front of `rest`; 0 when it is empty.
inline std::uint8_t TakeByte(std::string_view& rest) {
  if (rest.empty()) return 0;
  const auto b = static_cast<std::uint8_t>(rest.front());
  rest.remove_prefix(1);
  return b;
}

}  // namespace tarnwick::fuzz
