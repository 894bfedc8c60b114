// The records the local API reads besides the settings (whose page view and save body come from
// the settings field table in config): the body of a pairing request.
#pragma once

#include <string>
#include <tuple>

#include "base/json.h"

namespace tarnwick::webui {

struct PairRequest {
  std::string pairing_code;
};

inline constexpr auto JsonFields(std::type_identity<PairRequest>) {
  return std::tuple{json::Member("pairing_code", &PairRequest::pairing_code)};
}

}  // namespace tarnwick::webui
