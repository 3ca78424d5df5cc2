// Decoding the page's messages and the address rules of the web view.
#include "shell/channel.hpp"
#include "shell/navigation.hpp"

#include <gtest/gtest.h>

namespace cindral::shell {
namespace {

TEST(Channel, DecodesInvocations) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"invoke":"get_drives","args":{}})", "{}"},
      {R"({"invoke":"find_large_files","args":{"dirPath":"/h","minSizeMb":50}})",
       R"({"dirPath":"/h","minSizeMb":50})"},
      {R"({"invoke":"get_drives"})", "{}"},
      // Not an object: left to the dispatcher, which answers "missing required key".
      {R"({"invoke":"scan_categories","args":null})", "null"},
      {R"({"invoke":"scan_categories","args":[1]})", "[1]"},
  };
  for (const auto& [text, args] : cases) {
    const auto message = decode_message(text);
    const auto* call = std::get_if<Invocation>(&message);
    ASSERT_NE(call, nullptr) << text;
    EXPECT_EQ(call->args.dump(), args) << text;
  }
  const auto message = decode_message(R"({"invoke":"Get_Drives","args":{}})");
  EXPECT_EQ(std::get<Invocation>(message).name, "Get_Drives");
}

TEST(Channel, DecodesWindowActions) {
  const std::pair<const char*, WindowAction> cases[] = {
      {R"({"window":"minimize"})", WindowAction::minimize},
      {R"({"window":"toggleMaximize"})", WindowAction::toggle_maximize},
      {R"({"window":"close"})", WindowAction::close},
      {R"({"window":"startDragging"})", WindowAction::start_dragging},
  };
  for (const auto& [text, action] : cases) {
    const auto message = decode_message(text);
    ASSERT_TRUE(std::holds_alternative<WindowAction>(message)) << text;
    EXPECT_EQ(std::get<WindowAction>(message), action) << text;
  }
}

TEST(Channel, RefusesMalformedMessages) {
  for (const char* text : {"", "not json", "[]", "\"get_drives\"", "{}", R"({"invoke":7})",
                           R"({"invoke":null})", R"({"window":"fullscreen"})", R"({"window":1})",
                           R"({"window":"Minimize"})", R"({"other":"x"})"}) {
    const auto message = decode_message(text);
    ASSERT_TRUE(std::holds_alternative<core::Error>(message)) << text;
    EXPECT_FALSE(std::get<core::Error>(message).text.empty());
  }
}

TEST(Navigation, OnlyTheAppOriginIsShown) {
  for (const char* uri :
       {"app://localhost/", "app://localhost/index.html", "app://localhost/assets/x.js?q#f"}) {
    EXPECT_TRUE(is_app_uri(uri)) << uri;
  }
  for (const char* uri :
       {"", "app://localhost", "app://localhost.evil/", "app://localhost@evil/",
        "app://other/index.html", "APP://LOCALHOST/", "about:blank", "http://localhost/",
        "file:///etc/passwd", "https://example.com/app://localhost/"}) {
    EXPECT_FALSE(is_app_uri(uri)) << uri;
  }
}

TEST(Navigation, OnlyWebMailAndPhoneAddressesOpenExternally) {
  for (const char* uri : {"https://example.com/docs", "http://example.com", "HTTPS://EXAMPLE.COM",
                          "mailto:someone@example.com", "tel:+441234567"}) {
    EXPECT_TRUE(opens_externally(uri)) << uri;
  }
  for (const char* uri : {"", "https://", "file:///etc/passwd", "app://localhost/index.html",
                          "javascript:alert(1)", "data:text/html,x", "ftp://example.com",
                          "smb://server/share", "ahttp://x", "about:blank"}) {
    EXPECT_FALSE(opens_externally(uri)) << uri;
  }
}

} // namespace
} // namespace cindral::shell
