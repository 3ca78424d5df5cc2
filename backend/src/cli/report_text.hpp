// Path text as the CLI's reports write it: escaped for a terminal, quoted for CSV, or spelled
// out in hex when its bytes are not UTF-8. Shared by the explore and duplicates reports.
#pragma once

#include <string>
#include <string_view>

namespace cindral::cli {

// Names can hold line breaks and terminal controls; a readable report shows them as escapes
// (\n, \t, \xNN) so each entry stays on one line and nothing reaches the terminal as a command.
// Bytes that are not UTF-8 become U+FFFD.
std::string display_text(std::string_view bytes);

// One CSV field: as it is, or quoted with its quotes doubled when it holds a comma, quote or
// line break (RFC 4180).
std::string csv_field(std::string_view text);

// A path's bytes as lowercase hex, for paths whose bytes are not UTF-8.
std::string hex_bytes(std::string_view bytes);
bool is_utf8(std::string_view bytes);

// The two CSV columns of a path: "path", with U+FFFD for bytes that are not UTF-8, as a CSV
// field; "path_hex", those bytes exactly in hex, empty for a UTF-8 path.
std::string csv_path(std::string_view path);
std::string path_hex(std::string_view path);

} // namespace cindral::cli
