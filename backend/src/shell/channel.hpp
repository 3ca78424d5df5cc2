// The page's messages to the host, as the injected script writes them: a command invocation
// {"invoke": name, "args": value} or a window operation {"window": action}; some window
// operations ask the user and answer later with a value. No GTK or WebKit here.
#pragma once

#include "core/result.hpp"

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <variant>

namespace cindral::shell {

struct Invocation {
  std::string name;
  nlohmann::json args;   // passed to the dispatcher as it came, object or not
  std::size_t bytes = 0; // the message's length, which the queue counts while the call waits
};

enum class WindowAction { minimize, toggle_maximize, close, start_dragging };

// A window operation whose answer is the user's choice: a folder's or a scan file's path, or null
// when cancelled.
enum class WindowQuestion { choose_folder, choose_scan_file };

using Message = std::variant<Invocation, WindowAction, WindowQuestion, core::Error>;

// Reads one message; an Error names what was wrong with it. Never throws.
Message decode_message(std::string_view text);

// The error text of a page call that the host refuses because the view left the app origin.
std::string foreign_origin_text(std::string_view uri);

} // namespace cindral::shell
