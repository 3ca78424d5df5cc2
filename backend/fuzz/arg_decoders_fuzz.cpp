// The command argument decoders on arbitrary payloads (JSON text read with the channel's bounds,
// or a bytes payload when the input starts with 0xFF): every key of every decoder answers either a
// value that holds to the argument's rules or an error text in the one shape the page relies on.
#include "core/bounded_json.hpp"
#include "core/json_args.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace {

using cindral::core::ArgSource;
using cindral::core::Json;
using cindral::core::Result;

constexpr std::string_view kCommand = "fuzzed_command";
constexpr std::string_view kKeys[] = {"path",     "paths", "items",    "minSizeMb", "minSize",
                                      "rootPath", "quiet", "sizeMode", "depth",     ""};
constexpr std::string_view kChoices[] = {"apparent", "disk"};

bool has_nul(const std::string& text) {
  return text.find('\0') != std::string::npos;
}

// An error names the key and the command first, and stays short: values are never written out.
template <class T> void check_error(const Result<T>& r, std::string_view key) {
  if (r.ok()) {
    return;
  }
  const std::string prefix =
      "invalid args `" + std::string(key) + "` for command `" + std::string(kCommand) + "`: ";
  const auto& text = r.error().text;
  if (text.rfind(prefix, 0) != 0 || text.size() > prefix.size() + 200) {
    std::abort();
  }
}

void decode_all(const Json& payload, std::string_view key) {
  const ArgSource src{kCommand, payload};
  auto text = cindral::core::arg_string(src, key);
  check_error(text, key);
  if (text.ok() && has_nul(text.value())) {
    std::abort();
  }
  check_error(cindral::core::arg_u64(src, key), key);
  check_error(cindral::core::arg_bool(src, key), key);
  auto choice = cindral::core::arg_choice(src, key, kChoices);
  check_error(choice, key);
  if (choice.ok() && choice.value() >= std::size(kChoices)) {
    std::abort();
  }
  auto depth = cindral::core::arg_u64_in(src, key, 1, 2);
  check_error(depth, key);
  if (depth.ok() && (depth.value() < 1 || depth.value() > 2)) {
    std::abort();
  }
  auto least_one = cindral::core::arg_u64_in(src, key, 1, UINT64_MAX); // a minimum size
  check_error(least_one, key);
  if (least_one.ok() && least_one.value() < 1) {
    std::abort();
  }
  auto list = cindral::core::arg_strings(src, key);
  check_error(list, key);
  for (const auto& element : list.ok() ? list.value() : std::vector<std::string>{}) {
    if (has_nul(element)) {
      std::abort();
    }
  }
  auto items = cindral::core::arg_delete_items(src, key);
  check_error(items, key);
  for (const auto& item : items.ok() ? items.value() : std::vector<cindral::core::DeleteItem>{}) {
    if (has_nul(item.path)) {
      std::abort();
    }
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Json payload;
  if (size > 0 && data[0] == 0xFF) {
    payload = Json::binary(std::vector<std::uint8_t>(data + 1, data + size));
  } else {
    auto parsed =
        cindral::core::parse_bounded(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!parsed) {
      return 0;
    }
    payload = std::move(parsed.value());
  }
  // The value as the payload itself, and as the value of every key.
  Json under_every_key = Json::object();
  for (auto key : kKeys) {
    under_every_key[std::string(key)] = payload;
  }
  for (auto key : kKeys) {
    decode_all(payload, key);
    decode_all(under_every_key, key);
  }
  return 0;
}
