#include "webui/reply.h"

namespace tarnwick::webui {

void WriteJson(httplib::Response& res, int status, Members members) {
  json::Value object = json::Value::object();
  for (auto& [key, value] : members) object[key] = std::move(value);
  res.status = status;
  res.set_header("Cache-Control", "no-store");
  res.set_content(json::Dump(object) + "\n", "application/json; charset=utf-8");
}

void WriteText(httplib::Response& res, int status, std::string_view message) {
  res.status = status;
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_content(std::string(message) + "\n", "text/plain; charset=utf-8");
}

}  // namespace tarnwick::webui
