// The pairing code a store shows for a printer record, made for the simulator itself:
// "TKPAIR:" + standard Base64 of {"v":1,"url":...,"token":...,"name":...}.
#pragma once

#include <string>
#include <string_view>

namespace tarnwick::storesim {

std::string PairingCode(std::string_view url, std::string_view token, std::string_view name);

}  // namespace tarnwick::storesim
