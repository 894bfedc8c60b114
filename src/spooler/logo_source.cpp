/*
 * Adapts a logo fetch to the planner's picture source and sets the deadline its calls share.
 */
#include "spooler/logo_source.h"

namespace tarnwick::spooler {

layout::PictureSource LogoPictures(const LogoFetch& fetch, const pictures::LogoContext& ctx) {
  // Both arguments are captured by reference, so `fetch` as well as `ctx` must outlive the source.
  return [&fetch, &ctx](std::string_view url) -> Result<std::shared_ptr<const images::GreyBitmap>> {
    if (!fetch) return Fail("no logo fetcher");
    return fetch(ctx, url);
  };
}

pictures::LogoContext LogoBudgetFromNow() {
  return {.stop = {}, .deadline = std::chrono::steady_clock::now() + kLogoBudget};
}

}  // namespace tarnwick::spooler
