// As with explore, options are refused rather than guessed: a size with a typo or a second DIR
// is a usage error (exit status 2), never a silently different search.
#include "cli/duplicates_options.hpp"

#include <charconv>

namespace cindral::cli {
namespace {

using core::fail;

// Accepts only a complete unsigned decimal number. from_chars must succeed and consume every
// character, so "4096" gives 4096, but "4096x" stops before the x and fails, as do "-5", " 5" and
// a value too large for 64 bits. Zero is refused as well.
core::Result<std::uint64_t> read_size(std::string_view text) {
  std::uint64_t value = 0;
  const auto* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || stop != end || value == 0) {
    return fail("--min-size needs a whole number of bytes, at least 1, not `" + std::string(text) +
                "`");
  }
  return value;
}

// Parsing state for one command line. The *_given flags make a second DIR, a second output form or
// a second --min-size an error, rather than letting the later word win.
struct Reader {
  DuplicatesOptions options;
  bool dir_given = false;
  bool output_given = false;
  bool size_given = false;
  bool options_ended = false;
};

// Reads args[at]. For a spaced "--min-size VALUE" it advances `at` onto the value, so the caller's
// ++at resumes after it.
core::Status read_word(Reader& r, std::span<const std::string_view> args, std::size_t& at) {
  const std::string_view word = args[at];
  // A word is DIR after "--", when it has no leading dash, or when it is exactly "-". So after
  // "--", a word such as "-x" is taken as DIR.
  if (r.options_ended || !word.starts_with("-") || word == "-") {
    if (r.dir_given) {
      return fail("only one DIR, not also `" + std::string(word) + "`");
    }
    r.dir_given = true;
    r.options.dir = std::string(word);
    return core::Unit{};
  }
  if (word == "--") {
    r.options_ended = true;
    return core::Unit{};
  }
  if (word == "--json" || word == "--csv") {
    if (r.output_given) {
      return fail("only one of --json and --csv");
    }
    r.output_given = true;
    r.options.output = word == "--json" ? DuplicatesOutput::Json : DuplicatesOutput::Csv;
    return core::Unit{};
  }
  std::string_view value;
  if (word == "--min-size") {
    // "--min-size" as the last word has no value to take.
    if (at + 1 >= args.size()) {
      return fail("--min-size needs a value");
    }
    value = args[++at];
  } else if (word.starts_with("--min-size=")) {
    // "--min-size=" yields an empty value, which read_size refuses.
    value = word.substr(word.find('=') + 1);
  } else {
    return fail("unknown option " + std::string(word));
  }
  // The repeat check comes after the value is taken, so in "--min-size 5 --min-size 6" the second
  // occurrence fails.
  if (r.size_given) {
    return fail("--min-size given twice");
  }
  r.size_given = true;
  auto size = read_size(value);
  if (!size) {
    return size.error();
  }
  r.options.min_size = size.value();
  return core::Unit{};
}

} // namespace

// Words are read left to right and the first error ends parsing. Options may come before or after
// DIR, but DIR must appear once.
core::Result<DuplicatesOptions> parse_duplicates_options(std::span<const std::string_view> args) {
  Reader r;
  for (std::size_t at = 0; at < args.size(); ++at) {
    auto read = read_word(r, args, at);
    if (!read) {
      return read.error();
    }
  }
  if (!r.dir_given) {
    return fail("which folder? DIR is missing");
  }
  return r.options;
}

std::string_view duplicates_usage() {
  return "       cindral-cli duplicates DIR [--min-size BYTES] [--json|--csv]\n";
}

std::string_view duplicates_help() {
  return "`duplicates` finds files below DIR with the same content: files of at least --min-size\n"
         "bytes (default 1048576; empty files are never duplicates), links not followed, other\n"
         "file systems not entered, files of equal size compared by their first and last 4 KiB\n"
         "and then by an XXH3-128 hash of their whole content. A file with several names (hard\n"
         "links) is one file, shown under the name that sorts first. Files that change while\n"
         "they are read are left out and counted as skipped. It prints the groups, most wasted\n"
         "space first; --json writes them as records, --csv one row per copy with its group\n"
         "number. Exit status: 0 duplicates found, 1 none found, 2 bad options, 3 DIR cannot\n"
         "be read or the report not written, 130 stopped by Ctrl+C (the groups verified before\n"
         "the stop are still written, marked incomplete).\n";
}

} // namespace cindral::cli
