// How the stand-ins print a list the way the Windows scripts' ConvertTo-Json does: nothing for no
// item, the bare object for one, an array for several; compact, one line.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace cindral::platform {

inline std::string powershell_json(const nlohmann::ordered_json& items) {
  constexpr auto kReplace = nlohmann::json::error_handler_t::replace;
  if (items.empty()) {
    return "";
  }
  const auto& shown = items.size() == 1 ? items.front() : items;
  return shown.dump(-1, ' ', false, kReplace) + "\n";
}

} // namespace cindral::platform
