// `lpstat -a` output as the user's system prints it, in any language and with any queue names.
#include "printer_discovery/lpstat.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "base/text.h"
#include "fuzz_check.h"

using namespace tarnwick;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = fuzz::AsText(data, size);
  const auto names = printer_discovery::ParseLpstatPrinters(text);
  std::set<std::string> seen;
  for (const std::string& name : names) {
    FUZZ_CHECK(!name.empty());
    FUZZ_CHECK(name.find_first_of(" \t\n\v\f\r") == std::string::npos);
    FUZZ_CHECK(text::TrimSpace(name) == name);
    FUZZ_CHECK(!name.starts_with("lpstat:"));
    FUZZ_CHECK(text.find(name) != std::string::npos);
    FUZZ_CHECK(seen.insert(name).second);
  }
  return 0;
}
