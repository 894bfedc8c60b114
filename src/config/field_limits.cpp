/*
 * Refuses settings texts that are too long or hold control characters, before they are stored.
 * CheckTextFields runs each listed field through CheckField and returns the first failure, whose
 * message names the field.
 */
#include "config/field_limits.h"

#include <string>
#include <string_view>

#include "base/text.h"

namespace tarnwick::config {
namespace {

bool HasControlCharacter(std::string_view s) {
  for (const char c : s) {
    // Where char is signed, the bytes of multi-byte runes are negative and would compare as below
    // 0x20 without this cast.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return true;
  }
  return false;
}

Result<void> CheckField(std::string_view name, std::string_view value, std::size_t max_bytes) {
  // Both checks look at the trimmed text, so surrounding blanks or a pasted trailing line break
  // neither count towards the limit nor cause a refusal.
  const std::string_view trimmed = text::TrimSpace(value);
  if (trimmed.size() > max_bytes)
    return Fail(ErrorKind::Invalid, std::string(name) + " is too long (at most " +
                                        std::to_string(max_bytes) + " bytes)");
  if (HasControlCharacter(trimmed))
    return Fail(ErrorKind::Invalid,
                std::string(name) + " contains a control character (such as a line break)");
  return {};
}

}  // namespace

Result<void> CheckTextFields(const Config& c) {
  const struct {
    std::string_view name;
    // Refers to the string inside c, so the table copies no text.
    const std::string& value;
    std::size_t max_bytes;
  } fields[] = {
      {"store URL", c.store_url, kMaxStoreURLBytes},
      {"store token", c.auth_token, kMaxAuthTokenBytes},
      {"printer host", c.lan_host, kMaxLANHostBytes},
      {"printer queue name", c.windows_printer_name, kMaxPrinterNameBytes},
  };
  for (const auto& f : fields) {
    if (auto ok = CheckField(f.name, f.value, f.max_bytes); !ok) return ok;
  }
  return {};
}

}  // namespace tarnwick::config
