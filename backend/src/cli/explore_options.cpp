// Options are refused rather than guessed: a typo in a number or a second DIR is a usage error
// (exit status 2), never a silently different report.
#include "cli/explore_options.hpp"

#include <charconv>
#include <utility>

namespace cindral::cli {
namespace {

using core::fail;

// Accepts only a complete decimal within [least, most]. For example, "--count 0" fails because
// count starts at 1, while "--depth 0" is allowed. Trailing characters or an overflowing value
// fail as well.
core::Result<unsigned> read_number(std::string_view option, std::string_view text, unsigned least,
                                   unsigned most) {
  unsigned value = 0;
  const auto* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || stop != end || value < least || value > most) {
    return fail(std::string(option) + " needs a whole number from " + std::to_string(least) +
                " to " + std::to_string(most) + ", not `" + std::string(text) + "`");
  }
  return value;
}

// Keeps the position `at` alongside the words, so value_of can consume the word after an option
// name.
struct Reader {
  std::span<const std::string_view> args;
  std::size_t at = 0;
  ExploreOptions options;
  bool depth_given = false;
  bool count_given = false;
  bool output_given = false;
  bool mode_given = false;
  bool options_ended = false;
};

// The value of `--name VALUE` or `--name=VALUE`; nothing when `word` is another option.
core::Result<std::optional<std::string_view>> value_of(Reader& r, std::string_view word,
                                                       std::string_view name) {
  // A spaced value moves r.at onto the value, so the parse loop continues after it.
  if (word == name) {
    if (r.at + 1 >= r.args.size()) {
      return fail(std::string(name) + " needs a value");
    }
    return std::optional<std::string_view>(r.args[++r.at]);
  }
  // The '=' must follow the name directly, so "--depth5" is not taken as --depth and ends as an
  // unknown option.
  if (word.size() > name.size() && word.starts_with(name) && word[name.size()] == '=') {
    return std::optional<std::string_view>(word.substr(name.size() + 1));
  }
  return std::optional<std::string_view>();
}

// `refusal` is the text when the choice was already made.
core::Status set_once(bool& given, std::string refusal) {
  if (given) {
    return fail(std::move(refusal));
  }
  given = true;
  return core::Unit{};
}

// On a repeated --json, --csv, --apparent or --disk, the option is still set, but the failed
// Status returned ends parsing.
core::Status read_flag(Reader& r, std::string_view word) {
  if (word == "--json" || word == "--csv") {
    auto once = set_once(r.output_given, "only one of --json and --csv");
    r.options.output = word == "--json" ? ExploreOutput::Json : ExploreOutput::Csv;
    return once;
  }
  if (word == "--apparent" || word == "--disk") {
    auto once = set_once(r.mode_given, "only one of --apparent and --disk");
    r.options.mode = word == "--apparent" ? SizeMode::Apparent : SizeMode::Disk;
    return once;
  }
  if (word == "--") {
    r.options_ended = true;
    return core::Unit{};
  }
  return fail("unknown option " + std::string(word));
}

// `handled` tells read_word whether the word was one of the three valued options. When false, the
// word is tried as a flag. A missing value stops at once with an error.
core::Status read_valued(Reader& r, std::string_view word, bool& handled) {
  handled = true;
  for (const auto* name : {"--depth", "--count", "--export-ncdu"}) {
    auto value = value_of(r, word, name);
    if (!value) {
      return value.error();
    }
    if (!value.value()) {
      continue;
    }
    const std::string_view text = *value.value();
    if (std::string_view(name) == "--export-ncdu") {
      // An empty value comes only from "--export-ncdu=" or an empty following word.
      if (r.options.ncdu_file || text.empty()) {
        return fail(r.options.ncdu_file ? "--export-ncdu is given twice"
                                        : "--export-ncdu needs a file name");
      }
      r.options.ncdu_file = std::string(text);
      return core::Unit{};
    }
    const bool depth = std::string_view(name) == "--depth";
    // A repeated --depth or --count is refused before its value is read, so the repeat is reported
    // rather than a bad number.
    auto once =
        set_once(depth ? r.depth_given : r.count_given, std::string(name) + " is given twice");
    if (!once) {
      return once;
    }
    auto number =
        depth ? read_number(name, text, 0, kMaxDepth) : read_number(name, text, 1, kMaxCount);
    if (!number) {
      return number.error();
    }
    (depth ? r.options.depth : r.options.count) = number.value();
    return core::Unit{};
  }
  handled = false;
  return core::Unit{};
}

// Rejecting an empty word keeps options.dir empty only while no DIR has been given.
// check_combination and the one-DIR test both rely on that.
core::Status read_word(Reader& r) {
  const std::string_view word = r.args[r.at];
  if (r.options_ended || !word.starts_with("-") || word == "-") {
    if (!r.options.dir.empty()) {
      return fail("one DIR only, not also `" + std::string(word) + "`");
    }
    if (word.empty()) {
      return fail("DIR is empty");
    }
    r.options.dir = std::string(word);
    return core::Unit{};
  }
  bool handled = false;
  auto valued = read_valued(r, word, handled);
  if (!valued || handled) {
    return valued;
  }
  return read_flag(r, word);
}

// Runs after every word is read, so these rules hold whatever order the options came in.
core::Status check_combination(const Reader& r) {
  if (r.options.dir.empty()) {
    return fail("DIR is missing");
  }
  // --depth and --count affect only the tree, so combining them with --json or --csv is refused
  // rather than ignored.
  if (r.options.output != ExploreOutput::Tree && (r.depth_given || r.count_given)) {
    return fail("--depth and --count shape the tree; --json and --csv write every entry");
  }
  // Both the export and the chosen report would go to stdout, so they would interleave.
  if (r.options.ncdu_file == "-" && r.options.output != ExploreOutput::Tree) {
    return fail("--export-ncdu - takes stdout, which --json or --csv would also write");
  }
  return core::Unit{};
}

} // namespace

core::Result<ExploreOptions> parse_explore_options(std::span<const std::string_view> args) {
  Reader r;
  r.args = args;
  for (; r.at < args.size(); ++r.at) {
    auto step = read_word(r);
    if (!step) {
      return step.error();
    }
  }
  auto combined = check_combination(r);
  if (!combined) {
    return combined.error();
  }
  return r.options;
}

std::string_view explore_usage() {
  return "       cindral-cli explore DIR [--depth N] [--count N] [--apparent|--disk]\n"
         "                           [--json|--csv] [--export-ncdu FILE]\n";
}

} // namespace cindral::cli
