/*
 * Fills in a reply's status, headers and body in one call, as a JSON object or as a line of plain
 * text.
 */
#include "webui/reply.h"

namespace tarnwick::webui {

void WriteJson(Response& res, int status, Members members) {
  json::Value object = json::Value::object();
  // The map is our own copy, so its values can be moved out; its order becomes the insertion
  // order.
  for (auto& [key, value] : members) object[key] = std::move(value);
  res.status = status;
  res.SetHeader("Cache-Control", "no-store");
  res.SetContent(json::Dump(object) + "\n", "application/json; charset=utf-8");
}

void WriteText(Response& res, int status, std::string_view message) {
  res.status = status;
  res.SetHeader("X-Content-Type-Options", "nosniff");
  res.SetContent(std::string(message) + "\n", "text/plain; charset=utf-8");
}

}  // namespace tarnwick::webui
