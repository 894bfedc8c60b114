/*
 * Folds ASCII case when comparing header names and supplies the small accessors of the request and
 * reply types. Setting a header adds an entry beside an earlier one of that name, while setting
 * content replaces body and type together.
 */
#include "webui/http_message.h"

#include <algorithm>
#include <utility>

namespace tarnwick::webui {
namespace {

char LowerASCII(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

}  // namespace

bool HeaderNameLess::operator()(std::string_view a, std::string_view b) const {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return LowerASCII(x) < LowerASCII(y); });
}

std::string Request::Param(std::string_view name) const {
  // The map's default comparator needs a std::string key. Equal keys keep insertion order, so
  // `first` is the earliest value.
  const auto [first, last] = params.equal_range(std::string(name));
  return first == last ? std::string() : first->second;
}

void Response::SetHeader(std::string name, std::string value) {
  headers.emplace(std::move(name), std::move(value));
}

void Response::SetContent(std::string content, std::string type) {
  body = std::move(content);
  content_type = std::move(type);
}

}  // namespace tarnwick::webui
