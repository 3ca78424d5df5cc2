// The files compiled into the window: the built page (or a placeholder when it was not built) and
// the window icon. The definitions are generated at build time by embed_assets.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace cindral::shell {

struct EmbeddedAsset {
  std::string_view path;               // as requested, e.g. "/assets/index-abc.js"
  std::span<const unsigned char> data; // brotli-compressed content
  std::size_t size;                    // size once decompressed
};

// Every file of the page, sorted by path.
std::span<const EmbeddedAsset> embedded_assets();

// True when the page was not built and a small stand-in page is served instead.
bool embedded_page_is_placeholder();

inline constexpr int kIconSize = 32;

// The window icon: kIconSize × kIconSize pixels, straight-alpha RGBA, rows top to bottom.
std::span<const unsigned char> window_icon_rgba();

} // namespace cindral::shell
