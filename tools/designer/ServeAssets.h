// The page of rxdesigner serve (tools/designer/web), embedded in the binary
// at build time by ServeEmbed.cmake.
#pragma once

#include <span>
#include <string_view>

namespace rxdesigner {

/// One embedded file of the page.
struct WebAsset {
  std::string_view Path;         ///< served at, e.g. "/app.js"
  std::string_view ContentType;  ///< e.g. "text/javascript; charset=utf-8"
  std::string_view Body;         ///< the file's bytes
};

/// Every embedded file.
std::span<const WebAsset> WebAssets();

}  // namespace rxdesigner
