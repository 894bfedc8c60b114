/*
 * Builds a small JSON object from copies of its three arguments, dumps it to text and puts the
 * Base64 of that text after a fixed prefix.
 */
#include "store-sim/pairing.h"

#include "base/base64.h"
#include "base/json.h"

namespace tarnwick::storesim {

std::string PairingCode(std::string_view url, std::string_view token, std::string_view name) {
  json::Value payload = json::Value::object();
  payload["v"] = 1;
  payload["url"] = std::string(url);
  payload["token"] = std::string(token);
  payload["name"] = std::string(name);
  return "TKPAIR:" + base64::Encode(json::Dump(payload));
}

}  // namespace tarnwick::storesim
