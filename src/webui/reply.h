// The reply forms of the local API: JSON objects with their top-level members in alphabetical
// order (nested records keep their field order), and plain-text errors.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "base/json.h"
#include "webui/http_message.h"

namespace tarnwick::webui {

// Top-level reply members; std::map keeps them in alphabetical key order.
using Members = std::map<std::string, json::Value>;

// Compact JSON plus one newline, Content-Type application/json and Cache-Control no-store.
void WriteJson(Response& res, int status, Members members);

// "<message>\n" as text/plain with X-Content-Type-Options nosniff.
void WriteText(Response& res, int status, std::string_view message);

}  // namespace tarnwick::webui
