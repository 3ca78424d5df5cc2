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

} // namespace
} // namespace cindral::test
