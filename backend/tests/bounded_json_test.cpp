// Reading outside JSON text with bounds: the depth scan against strings and escapes, the size
// limit, and values at the limits still accepted.
#include "core/bounded_json.hpp"

#include <gtest/gtest.h>

namespace cindral::test {
namespace {

std::string nested(std::size_t depth, const std::string& inner = "") {
  return std::string(depth, '[') + inner + std::string(depth, ']');
}

TEST(BoundedJson, DepthScanCountsOnlyBracketsOutsideStrings) {
  struct Case {
    std::string text;
    std::size_t max_depth;
    bool deeper;
  };
  const Case cases[] = {
      {"", 0, false},
      {"1", 0, false},
      {"[]", 0, true},
      {"[]", 1, false},
      {R"({"a":[{"b":[]}]})", 4, false},
      {R"({"a":[{"b":[]}]})", 3, true},
      {"[[],[],[[]]]", 3, false},
      {"[[],[],[[[]]]]", 3, true},
      {R"(["[[[[{{{{"])", 1, false},
      {R"(["\"[[[["])", 1, false},
      {R"(["\\",[[]]])", 2, true},    // the escape ends before the quote: the string closes
      {R"(["\\\"[[",[]])", 2, false}, // an escaped quote keeps the string open
      {nested(100'000), 64, true},
      {"]]]]" + nested(3), 3, false},
      {std::string(100'000, '['), 64, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(core::nests_deeper_than(c.text, c.max_depth), c.deeper)
        << c.text.substr(0, 40) << " at " << c.max_depth;
  }
}

TEST(BoundedJson, RefusesTooDeepTooLargeAndInvalidText) {
  const core::JsonLimits limits{.max_bytes = 100, .max_depth = 4};
  struct Case {
    std::string text;
    const char* reason;
  };
  const Case cases[] = {
      {nested(5), "the text nests arrays and objects more than 4 levels deep"},
      {"[" + std::string(100, ' ') + "]", "the text is 102 bytes long, more than the 100 accepted"},
      {"[1,", "the text is not valid JSON"},
      {"", "the text is not valid JSON"},
  };
  for (const auto& c : cases) {
    auto r = core::parse_bounded(c.text, limits);
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_EQ(r.error().text, c.reason);
  }
  auto at_limits = core::parse_bounded(nested(4, "\"" + std::string(80, '[') + "\""), limits);
  ASSERT_TRUE(at_limits.ok()) << at_limits.error().text;
  EXPECT_EQ(at_limits.value()[0][0][0][0], std::string(80, '['));
}

TEST(BoundedJson, DefaultLimitsAcceptARealDeletionList) {
  nlohmann::json items = nlohmann::json::array();
  for (int i = 0; i < 5000; ++i) {
    items.push_back({{"path", "/home/ann/Downloads/file " + std::to_string(i) + ".iso"},
                     {"size", 1U << 30U},
                     {"move_to_trash", true}});
  }
  const nlohmann::json message = {{"invoke", "delete_items"}, {"args", {{"items", items}}}};
  auto r = core::parse_bounded(message.dump());
  ASSERT_TRUE(r.ok()) << r.error().text;
  EXPECT_EQ(r.value(), message);
}

// The parser keeps the last of two values under one key; the check names the first key that any
// object repeats and how deep that object lies, and keeps the limits.
TEST(BoundedJson, NamesTheFirstRepeatedKeyAtAnyDepth) {
  struct Case {
    std::string text;
    const char* key; // nullptr: no key repeated
    std::size_t depth;
  };
  const Case cases[] = {
      {R"({"path":"/a","path":"/b"})", "path", 1},
      {R"({"invoke":"x","args":{"path":"/a","dirPath":"/c","path":"/b"}})", "path", 2},
      {R"({"args":{"items":[{"path":"/a","size":1},{"size":2,"size":3}]}})", "size", 4},
      // One key spelled two ways is one key.
      {R"({"path":1,"p\u0061th":2})", "path", 1},
      {R"({"a":{"x":1},"b":{"x":2},"x":3})", nullptr, 0},
      {R"([{"x":1},{"x":2}])", nullptr, 0},
      {R"({"x":{"x":{"x":1}}})", nullptr, 0},
      {R"({"Path":1,"path":2})", nullptr, 0},
      // The first met, in text order: the inner object closes before the outer key repeats.
      {R"({"a":{"b":1,"b":2},"a":3})", "b", 2},
      {R"({"a":1,"a":{"b":1,"b":2}})", "a", 1},
  };
  for (const auto& c : cases) {
    const auto r = core::parse_checked(c.text);
    ASSERT_TRUE(r.ok()) << c.text << ": " << r.error().text;
    EXPECT_EQ(r.value().value, nlohmann::json::parse(c.text)) << c.text;
    if (c.key == nullptr) {
      EXPECT_FALSE(r.value().repeated.has_value()) << c.text;
      continue;
    }
    ASSERT_TRUE(r.value().repeated.has_value()) << c.text;
    EXPECT_EQ(r.value().repeated->key, c.key) << c.text;
    EXPECT_EQ(r.value().repeated->depth, c.depth) << c.text;
  }
  const core::JsonLimits limits{.max_bytes = 100, .max_depth = 4};
  for (const auto& text : {nested(5), std::string(R"({"a":1,"a":2)")}) {
    EXPECT_FALSE(core::parse_checked(text, limits).ok()) << text;
  }
}

} // namespace
} // namespace cindral::test
