// Serving the embedded page over the app:// scheme: request paths, content types, the security
// headers of every response, and inflating the compressed files. No GTK or WebKit here.
#pragma once

#include "core/result.hpp"
#include "shell/asset_table.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cindral::shell {

// Everything the page may load comes from its own origin; inline styles stay allowed because
// React writes style attributes. Sent as a header on every response.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; font-src 'self'";

// The table key for a request path: percent escapes decoded, "/" read as "/index.html". Empty
// when the path is not absolute, has a bad escape, a NUL, a backslash, or an empty, "." or ".."
// segment, so no spelling of a path can reach a file the table does not list under that name.
std::optional<std::string> normalise_request_path(std::string_view raw);

// The Content-Type for a file name by its extension (text types carry charset=utf-8);
// application/octet-stream when the extension is unknown.
std::string_view content_type_for(std::string_view path);

// The entry for a normalised path, or nothing.
const EmbeddedAsset* find_asset(std::span<const EmbeddedAsset> table, std::string_view path);

// The decompressed content of an entry, or an error when the data does not inflate to its size.
core::Result<std::string> inflate(const EmbeddedAsset& asset);

struct Served {
  int status = 200;
  std::string content_type; // full header value
  std::string body;
};

// The answer to one request path: 200 with the file, 404 for a path not in the table (or one
// that does not normalise), 500 when an entry cannot be inflated.
Served serve(std::span<const EmbeddedAsset> table, std::string_view raw_path);

// The headers every response carries, Content-Type included (WebKit takes the type from the
// headers once any are set).
std::vector<std::pair<std::string, std::string>> response_headers(const Served& served);

} // namespace cindral::shell
