// Decoding the page's messages and the address rules of the web view.
#include "shell/channel.hpp"
#include "shell/navigation.hpp"

#include <gtest/gtest.h>

namespace cindral::shell {
namespace {

TEST(Channel, DecodesInvocations) {
  // A missing "args" decodes as an empty object; args that is null or a list is kept exactly as
  // given.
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
  // The command name keeps its case. An unknown spelling is refused later by name lookup, as
  // "Command Get_Drives not found" in the queue tests shows.
  const auto message = decode_message(R"({"invoke":"Get_Drives","args":{}})");
  EXPECT_EQ(std::get<Invocation>(message).name, "Get_Drives");
}

TEST(Channel, DecodesWindowActions) {
  // Window names are the page's camelCase spellings, matched exactly; "Minimize" and "fullscreen"
  // are refused further down.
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

// The folder chooser answers later with the user's choice, so it is a question, not an action.
TEST(Channel, DecodesTheFolderChooserAsAWindowQuestion) {
  const auto message = decode_message(R"({"window":"chooseFolder"})");
  ASSERT_TRUE(std::holds_alternative<WindowQuestion>(message));
  EXPECT_EQ(std::get<WindowQuestion>(message), WindowQuestion::choose_folder);
  // Refused: a wrong case, the snake_case spelling, the name inside a list, and the name used as a
  // key instead of a value.
  for (const char* text : {R"({"window":"ChooseFolder"})", R"({"window":"choose_folder"})",
                           R"({"window":["chooseFolder"]})", R"({"chooseFolder":true})"}) {
    EXPECT_TRUE(std::holds_alternative<core::Error>(decode_message(text))) << text;
  }
}

TEST(Channel, DecodesTheScanFileChooserAsAWindowQuestion) {
  const auto message = decode_message(R"({"window":"chooseScanFile"})");
  ASSERT_TRUE(std::holds_alternative<WindowQuestion>(message));
  // Only the exact camelCase name is accepted; the all-lower-case spelling is refused below.
  EXPECT_EQ(std::get<WindowQuestion>(message), WindowQuestion::choose_scan_file);
  EXPECT_TRUE(
      std::holds_alternative<core::Error>(decode_message(R"({"window":"choosescanfile"})")));
}

TEST(Channel, RefusesMalformedMessages) {
  // Each text fails in a different way: empty, not JSON, not an object, neither "invoke" nor
  // "window", a name that is not a string, or an unknown window name.
  for (const char* text : {"", "not json", "[]", "\"get_drives\"", "{}", R"({"invoke":7})",
                           R"({"invoke":null})", R"({"window":"fullscreen"})", R"({"window":1})",
                           R"({"window":"Minimize"})", R"({"other":"x"})"}) {
    const auto message = decode_message(text);
    ASSERT_TRUE(std::holds_alternative<core::Error>(message)) << text;
    // Every refusal carries a text that can be reported.
    EXPECT_FALSE(std::get<core::Error>(message).text.empty());
  }
}

std::string nested_arrays(std::size_t depth) {
  // nested_arrays(3) is "[[[]]]": depth opening brackets, then as many closing ones.
  return std::string(depth, '[') + std::string(depth, ']');
}

std::string error_text(const Message& message) {
  const auto* error = std::get_if<core::Error>(&message);
  return error != nullptr ? error->text : "(decoded)";
}

// A hostile page: a value nested a hundred thousand levels deep once overflowed the stack while
// its error text was written. Refused before it is parsed, wherever it sits in the message.
TEST(Channel, RefusesDeepNestingWithoutCrashing) {
  // Deep values go in as the window value, as the args, as the whole text, and in a text cut off
  // before its brackets close. The last case shows the depth refusal comes even for text that is
  // not finished JSON.
  const std::string deep = nested_arrays(100'000);
  for (const auto& text :
       {R"({"window":)" + deep + "}", R"({"invoke":"get_drives","args":)" + deep + "}", deep,
        R"({"invoke":"x","args":{"a":)" + std::string(100'000, '[')}) {
    EXPECT_EQ(error_text(decode_message(text)),
              "malformed message to the window host: the text nests arrays and objects more than "
              "64 levels deep");
  }
}

TEST(Channel, RefusesAMessageTooLargeByItsSize) {
  // 16 << 20 is 16777216 spaces. With the 33-byte message the text is 16777249 bytes, 33 past the
  // limit named in the error.
  const std::string padding((std::size_t{16} << 20U), ' ');
  const auto message = decode_message(R"({"invoke":"get_drives","args":{}})" + padding);
  EXPECT_EQ(error_text(message), "malformed message to the window host: the text is 16777249 bytes "
                                 "long, more than the 16777216 accepted");
}

// The message object, the argument object and 62 arrays make the 64 levels allowed.
std::string message_nested(std::size_t array_depth) {
  // 63 arrays make 65 levels and are refused. "b" is a string holding 1000 "[", an escaped quote
  // and "[{", brackets that must not count toward the depth.
  return R"({"invoke":"get_drives","args":{"a":)" + nested_arrays(array_depth) + R"(,"b":")" +
         std::string(1000, '[') + R"(\"[{"}})";
}

TEST(Channel, AcceptsNestingUpToTheLimitAndBracketsInStrings) {
  const auto message = decode_message(message_nested(62));
  const auto* call = std::get_if<Invocation>(&message);
  ASSERT_NE(call, nullptr) << error_text(message);
  // The escaped quote decodes to a plain one, so the value ends in a quote followed by "[{".
  EXPECT_EQ(call->args["b"], std::string(1000, '[') + "\"[{");
  EXPECT_EQ(error_text(decode_message(message_nested(63))),
            "malformed message to the window host: the text nests arrays and objects more than "
            "64 levels deep");
}

// The page's bad value is named by its type, never written out.
TEST(Channel, UnknownWindowOperationsAreNamedByType) {
  // The 63 arrays plus the message object make 64 levels, within the limit, so the array is
  // decoded and refused only for its type.
  const std::pair<std::string, const char*> cases[] = {
      {R"({"window":"fullscreen"})", "unknown window operation (a string that names no operation)"},
      {R"({"window":1})", "unknown window operation (a JSON number instead of a name)"},
      {R"({"window":null})", "unknown window operation (a JSON null instead of a name)"},
      {R"({"window":)" + nested_arrays(63) + "}",
       "unknown window operation (a JSON array instead of a name)"},
      {R"({"window":{"a":"minimize"}})",
       "unknown window operation (a JSON object instead of a name)"},
  };
  for (const auto& [text, error] : cases) {
    EXPECT_EQ(error_text(decode_message(text)), error) << text;
  }
}

// A key written twice was once acted on by its last value. Inside the arguments the refusal names
// the key and the command; the message's own keys are the message's fault.
TEST(Channel, RefusesRepeatedKeys) {
  // A repeat inside "args", at any depth, is named by key and command, with a NUL key written as
  // an escape. A repeat among the message's own keys, or inside a window value, gets the general
  // malformed-message text.
  const std::pair<std::string, const char*> cases[] = {
      {R"({"invoke":"open_in_explorer","args":{"path":"/keep","path":"/home"}})",
       "invalid args: duplicate key `path` in command `open_in_explorer`"},
      {R"({"invoke":"delete_items","args":{"items":[{"path":"/a","size":1,"size":2,)"
       R"("move_to_trash":true}]}})",
       "invalid args: duplicate key `size` in command `delete_items`"},
      {R"({"invoke":"get_drives","args":{"x":{"y":[{"\u0000":1,"\u0000":2}]}}})",
       "invalid args: duplicate key `\\u0000` in command `get_drives`"},
      {R"({"invoke":"get_drives","invoke":"clean_temp_files","args":{}})",
       "malformed message to the window host: a key is given twice"},
      {R"({"invoke":"get_drives","args":{},"args":{"x":1}})",
       "malformed message to the window host: a key is given twice"},
      {R"({"window":"close","window":"minimize"})",
       "malformed message to the window host: a key is given twice"},
      {R"({"window":{"a":1,"a":2}})", "malformed message to the window host: a key is given twice"},
  };
  for (const auto& [text, error] : cases) {
    EXPECT_EQ(error_text(decode_message(text)), error) << text;
  }
  // The same key in sibling objects is no repeat; the call keeps its message's size.
  const std::string text = R"({"invoke":"x","args":{"a":{"k":1},"b":{"k":2}}})";
  const auto message = decode_message(text);
  const auto* call = std::get_if<Invocation>(&message);
  ASSERT_NE(call, nullptr) << error_text(message);
  // bytes records the length of the whole message text as received.
  EXPECT_EQ(call->bytes, text.size());
}

TEST(Navigation, OnlyTheAppOriginIsShown) {
  for (const char* uri :
       {"app://localhost/", "app://localhost/index.html", "app://localhost/assets/x.js?q#f"}) {
    EXPECT_TRUE(is_app_uri(uri)) << uri;
  }
  // Refused: no slash after the host, a host that only starts with localhost, user info before
  // another host, other hosts, an upper-case scheme and host, other schemes, and the app address
  // embedded inside another address.
  for (const char* uri :
       {"", "app://localhost", "app://localhost.evil/", "app://localhost@evil/",
        "app://other/index.html", "APP://LOCALHOST/", "about:blank", "http://localhost/",
        "file:///etc/passwd", "https://example.com/app://localhost/"}) {
    EXPECT_FALSE(is_app_uri(uri)) << uri;
  }
}

TEST(Navigation, OnlyWebMailAndPhoneAddressesOpenExternally) {
  // The scheme is matched without regard to case here, unlike in is_app_uri.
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
