// Request path rules, content types and decompression for the app:// scheme.
#include "shell/assets.hpp"

#include <algorithm>
#include <array>
#include <brotli/decode.h>

namespace cindral::shell {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

// Each %XY pair becomes one byte and the result is not decoded again, so "%2541" yields "%41". A
// '%' with fewer than two characters after it, or a non-hex digit, rejects the whole path: in
// "a%4", i=1 and 1+2 >= 3 fails.
std::optional<std::string> percent_decode(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '%') {
      out += raw[i];
      continue;
    }
    if (i + 2 >= raw.size()) {
      return std::nullopt;
    }
    const int hi = hex_value(raw[i + 1]);
    const int lo = hex_value(raw[i + 2]);
    if (hi < 0 || lo < 0) {
      return std::nullopt;
    }
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

// The loop runs while start <= size so that a trailing '/' still yields an empty last segment: for
// "/a/", "a" passes, start becomes 3, then the segment from 3 is empty and the path fails. "//x"
// fails on its first segment.
bool segments_are_plain(std::string_view path) {
  // path starts with '/'; every segment after it must be a real name.
  std::size_t start = 1;
  while (start <= path.size()) {
    const auto end = std::min(path.find('/', start), path.size());
    const auto segment = path.substr(start, end - start);
    if (segment.empty() || segment == "." || segment == "..") {
      return false;
    }
    start = end + 1;
  }
  return true;
}

struct TypeByExtension {
  std::string_view extension;
  std::string_view type;
};

// Scanned in order by case-blind suffix, first match wins, so "LOGO.PNG" gets image/png.
constexpr std::array kTypes{
    TypeByExtension{".html", "text/html; charset=utf-8"},
    TypeByExtension{".js", "text/javascript; charset=utf-8"},
    TypeByExtension{".mjs", "text/javascript; charset=utf-8"},
    TypeByExtension{".css", "text/css; charset=utf-8"},
    TypeByExtension{".json", "application/json"},
    TypeByExtension{".map", "application/json"},
    TypeByExtension{".txt", "text/plain; charset=utf-8"},
    TypeByExtension{".svg", "image/svg+xml"},
    TypeByExtension{".png", "image/png"},
    TypeByExtension{".jpg", "image/jpeg"},
    TypeByExtension{".jpeg", "image/jpeg"},
    TypeByExtension{".gif", "image/gif"},
    TypeByExtension{".webp", "image/webp"},
    TypeByExtension{".ico", "image/x-icon"},
    TypeByExtension{".woff2", "font/woff2"},
    TypeByExtension{".woff", "font/woff"},
    TypeByExtension{".ttf", "font/ttf"},
    TypeByExtension{".otf", "font/otf"},
    TypeByExtension{".wasm", "application/wasm"},
};

bool ends_with_ignoring_case(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) {
    return false;
  }
  // Compares only the last suffix.size() characters, lowering ASCII letters alone.
  return std::equal(suffix.begin(), suffix.end(), text.end() - static_cast<long>(suffix.size()),
                    [](char a, char b) {
                      const auto lower = [](char c) {
                        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
                      };
                      return lower(a) == lower(b);
                    });
}

Served plain(int status, std::string_view text) {
  return Served{status, "text/plain; charset=utf-8", std::string(text)};
}

} // namespace

std::optional<std::string> normalise_request_path(std::string_view raw) {
  auto path = percent_decode(raw);
  // Decoding comes before every check, so an escaped backslash, NUL or dot segment (%5C, %00,
  // %2E%2E) is refused exactly like a literal one.
  if (!path || path->empty() || path->front() != '/') {
    return std::nullopt;
  }
  if (path->find('\0') != std::string::npos || path->find('\\') != std::string::npos) {
    return std::nullopt;
  }
  if (*path == "/") {
    return std::string("/index.html");
  }
  if (!segments_are_plain(*path)) {
    return std::nullopt;
  }
  return path;
}

std::string_view content_type_for(std::string_view path) {
  for (const auto& entry : kTypes) {
    if (ends_with_ignoring_case(path, entry.extension)) {
      return entry.type;
    }
  }
  return "application/octet-stream";
}

// lower_bound needs the table sorted by path under the same string_view ordering used here; in an
// unsorted table an existing entry can be missed.
const EmbeddedAsset* find_asset(std::span<const EmbeddedAsset> table, std::string_view path) {
  const auto it =
      std::lower_bound(table.begin(), table.end(), path,
                       [](const EmbeddedAsset& a, std::string_view p) { return a.path < p; });
  return it != table.end() && it->path == path ? &*it : nullptr;
}

core::Result<std::string> inflate(const EmbeddedAsset& asset) {
  std::string out(asset.size, '\0');
  std::size_t decoded = out.size();
  const auto status = BrotliDecoderDecompress(asset.data.size(), asset.data.data(), &decoded,
                                              reinterpret_cast<std::uint8_t*>(out.data()));
  if (status != BROTLI_DECODER_RESULT_SUCCESS || decoded != asset.size) {
    return core::fail("embedded file " + std::string(asset.path) + " does not decompress");
  }
  return out;
}

Served serve(std::span<const EmbeddedAsset> table, std::string_view raw_path) {
  const auto path = normalise_request_path(raw_path);
  // A path that does not normalise gets the same 404 as a well-formed path missing from the table.
  const auto* asset = path ? find_asset(table, *path) : nullptr;
  if (asset == nullptr) {
    return plain(404, "Not found");
  }
  auto body = inflate(*asset);
  if (!body) {
    return plain(500, body.error().text);
  }
  // The type comes from the matched table path, so a request for "/" is typed by "/index.html" as
  // text/html.
  return Served{200, std::string(content_type_for(asset->path)), std::move(body).value()};
}

// Built from any Served, so 404 and 500 answers carry the same security and cache headers as
// files.
std::vector<std::pair<std::string, std::string>> response_headers(const Served& served) {
  return {
      {"Content-Type", served.content_type},
      {"Content-Security-Policy", std::string(kContentSecurityPolicy)},
      {"X-Content-Type-Options", "nosniff"},
      {"Cache-Control", "no-store"},
  };
}

} // namespace cindral::shell
