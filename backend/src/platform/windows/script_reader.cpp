// The shared reader of script output.
#include "platform/windows/script_reader.hpp"

#include "core/utf8_text.hpp"

namespace cindral::platform {

core::Result<Json> read_script_json(std::string_view output) {
  const std::string_view text = core::trim_blanks(output);
  // The reader reports problems only by throwing; its description becomes the error text here.
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const Json::exception& e) {
    return core::fail(e.what());
  }
}

std::vector<const Json*> as_list(const Json& value) {
  std::vector<const Json*> list;
  if (!value.is_array()) {
    list.push_back(&value);
    return list;
  }
  list.reserve(value.size());
  for (const auto& element : value) {
    list.push_back(&element);
  }
  return list;
}

namespace {
const Json* member(const Json& value, std::string_view name) {
  if (!value.is_object()) {
    return nullptr;
  }
  const auto it = value.find(name);
  return it == value.end() ? nullptr : &*it;
}
} // namespace

const std::string* member_string(const Json& value, std::string_view name) {
  const Json* found = member(value, name);
  return found != nullptr && found->is_string() ? found->get_ptr<const std::string*>() : nullptr;
}

std::optional<std::uint64_t> member_whole(const Json& value, std::string_view name) {
  const Json* found = member(value, name);
  if (found == nullptr) {
    return std::nullopt;
  }
  // The reader keeps every non-negative whole number it can hold as unsigned; fractions, exponents
  // and numbers beyond 64 bits arrive as floating point, negatives as signed.
  if (found->is_number_unsigned()) {
    return found->get<std::uint64_t>();
  }
  return std::nullopt;
}

std::string member_text(const Json& value, std::string_view name) {
  const std::string* text = member_string(value, name);
  return text != nullptr ? *text : std::string();
}

} // namespace cindral::platform
