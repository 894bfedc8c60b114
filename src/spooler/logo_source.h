// How outputs that lay documents out obtain logos: a fetch bounded by one budget for all logos
// of a document, counted from the start of its layout.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string_view>

#include "base/error.h"
#include "layout/page.h"
#include "pictures/logo.h"

namespace tarnwick::spooler {

inline constexpr std::chrono::seconds kLogoBudget{5};

// FetchLogoBitmap outside tests.
using LogoFetch = std::function<Result<std::shared_ptr<const images::GreyBitmap>>(
    const pictures::LogoContext& ctx, std::string_view url)>;

// The planner's picture source for one document: `fetch` under `ctx`, which must outlive it. An
// empty fetch fails every logo (the images are left out).
layout::PictureSource LogoPictures(const LogoFetch& fetch, const pictures::LogoContext& ctx);

// A context whose deadline is kLogoBudget from now.
pictures::LogoContext LogoBudgetFromNow();

}  // namespace tarnwick::spooler
