// The app:// scheme's file table: path rules, content types, headers, and every embedded file.
#include "shell/assets.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace cindral::shell {
namespace {

// One request path and its expected normal form, or nullptr when it must be refused.
struct PathCase {
  const char* raw;
  const char* expected; // nullptr: refused
};

TEST(AssetPaths, NormaliseRequestPath) {
  // Percent escapes are decoded before the checks, so an encoded "..", slash, backslash or NUL is
  // refused like the raw one. "/" alone maps to "/index.html". Empty segments, a trailing slash,
  // dot segments and broken escapes such as "%2", "%" and "%zz" are refused.
  const PathCase cases[] = {
      {"/", "/index.html"},
      {"/index.html", "/index.html"},
      {"/assets/index-abc.js", "/assets/index-abc.js"},
      {"/assets/%69ndex.js", "/assets/index.js"},
      {"/a%20b.css", "/a b.css"},
      {"", nullptr},
      {"index.html", nullptr},
      {"/assets/", nullptr},
      {"/assets//x.js", nullptr},
      {"/./index.html", nullptr},
      {"/assets/../index.html", nullptr},
      {"/..", nullptr},
      {"/%2e%2e/etc/passwd", nullptr},
      {"/assets%2f..%2findex.html", nullptr},
      {"/a%2", nullptr},
      {"/a%", nullptr},
      {"/a%zz", nullptr},
      {"/a%00.js", nullptr},
      {"/a\\b.js", nullptr},
      {"/a%5cb.js", nullptr},
  };
  for (const auto& c : cases) {
    const auto got = normalise_request_path(c.raw);
    if (c.expected == nullptr) {
      // value_or prints the path that was wrongly accepted; "<refused>" below shows a wrong
      // refusal in the failure message.
      EXPECT_FALSE(got.has_value()) << c.raw << " gave " << got.value_or("");
    } else {
      EXPECT_EQ(got.value_or("<refused>"), c.expected) << c.raw;
    }
  }
}

TEST(AssetPaths, ContentTypeByExtension) {
  // The extension is matched without regard to case ("/A.HTML"). An unknown or missing extension,
  // as in "/js" with no dot, gets the generic binary type.
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/index-x.js", "text/javascript; charset=utf-8"},
      {"/assets/index-x.css", "text/css; charset=utf-8"},
      {"/assets/outfit-400.woff2", "font/woff2"},
      {"/a.woff", "font/woff"},
      {"/a.ttf", "font/ttf"},
      {"/a.svg", "image/svg+xml"},
      {"/a.png", "image/png"},
      {"/a.ico", "image/x-icon"},
      {"/a.json", "application/json"},
      {"/A.HTML", "text/html; charset=utf-8"},
      {"/a.bin", "application/octet-stream"},
      {"/noextension", "application/octet-stream"},
      {"/js", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) {
    EXPECT_EQ(content_type_for(path), type) << path;
  }
}

TEST(AssetServing, EveryEmbeddedFileIsServedWithItsTypeAndContent) {
  const auto table = embedded_assets();
  ASSERT_FALSE(table.empty());
  ASSERT_NE(find_asset(table, "/index.html"), nullptr);
  const std::filesystem::path dist = CINDRAL_DIST_DIR;
  for (const auto& asset : table) {
    SCOPED_TRACE(std::string(asset.path));
    const auto served = serve(table, asset.path);
    EXPECT_EQ(served.status, 200);
    EXPECT_NE(served.content_type, "application/octet-stream");
    // asset.size is the length the inflated body must have, not the length of the stored bytes.
    EXPECT_EQ(served.body.size(), asset.size);
    // The table is made from dist/ at build time; a page rebuilt since then may differ.
    const auto on_disk = dist / std::string(asset.path.substr(1));
    // The disk copy is compared only when the page is real, still present and of the same size.
    // substr(1) above drops the leading slash, since joining an absolute path would replace dist
    // instead of going under it.
    if (!embedded_page_is_placeholder() && std::filesystem::exists(on_disk) &&
        std::filesystem::file_size(on_disk) == asset.size) {
      std::ifstream in(on_disk, std::ios::binary);
      const std::string expected(std::istreambuf_iterator<char>(in), {});
      EXPECT_EQ(served.body, expected);
    }
  }
  EXPECT_EQ(serve(table, "/").body, serve(table, "/index.html").body);
}

TEST(AssetServing, UnknownOrMalformedPathsAre404) {
  const auto table = embedded_assets();
  // "/INDEX.HTML" shows that lookup is case-sensitive; "/index.html/", "//index.html" and the ".."
  // path are not normal forms.
  for (const char* path : {"/nope.js", "/assets/../index.html", "/INDEX.HTML", "/index.html/",
                           "/assets", "//index.html"}) {
    const auto served = serve(table, path);
    EXPECT_EQ(served.status, 404) << path;
    EXPECT_EQ(served.content_type, "text/plain; charset=utf-8");
  }
}

TEST(AssetServing, DataThatDoesNotInflateIs500) {
  static const unsigned char garbage[] = {1, 2, 3, 4, 5};
  // Five bytes that cannot be inflated, with a claimed size of 100; a one-entry table is sorted by
  // itself, so find_asset still reaches it.
  const EmbeddedAsset table[] = {{"/broken.js", garbage, 100}};
  EXPECT_FALSE(inflate(table[0]).ok());
  EXPECT_EQ(serve(table, "/broken.js").status, 500);
}

TEST(AssetServing, EveryResponseCarriesTypePolicyAndNosniff) {
  // One found page and one 404, so the headers must hold for error answers too.
  for (const auto& served : {serve(embedded_assets(), "/"), serve(embedded_assets(), "/x")}) {
    const auto headers = response_headers(served);
    auto value = [&](std::string_view name) {
      for (const auto& [key, text] : headers) {
        if (key == name) {
          return text;
        }
      }
      // A missing header reads as "<absent>", which fails the comparison with a readable value.
      return std::string("<absent>");
    };
    EXPECT_EQ(value("Content-Type"), served.content_type);
    EXPECT_EQ(value("X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(value("Content-Security-Policy"),
              "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
              "font-src 'self'");
  }
}

TEST(AssetTable, SortedForLookupAndIconIs32x32Rgba) {
  const auto table = embedded_assets();
  for (std::size_t i = 1; i < table.size(); ++i) {
    // Strictly increasing paths also rule out duplicates, which the sorted lookup relies on.
    EXPECT_LT(table[i - 1].path, table[i].path);
  }
  for (const auto& asset : table) {
    EXPECT_EQ(find_asset(table, asset.path), &asset);
  }
  // 4096 bytes is 32 × 32 pixels × 4 bytes of RGBA.
  EXPECT_EQ(window_icon_rgba().size(), 4096U);
}

} // namespace
} // namespace cindral::shell
