// The command line and the run under Ctrl+C of `explore` and `duplicates`, and their JSON records.
#include "cli/long_run.hpp"

#include "cli/interrupt_watch.hpp"
#include "cli/report_text.hpp"

#include <charconv>
#include <iostream>
#include <unistd.h>

namespace cindral::cli {
namespace {

using core::fail;

// State of one pass over the words, shared by the helpers so that read_valued can advance `at`
// past a consumed value and the loop then skips it.
struct Reader {
  std::span<const std::string_view> args;
  const OptionNames& names;
  std::size_t at = 0;
  RunOptions options{};
  // Kept apart from `form`, whose default Text is no choice, so --json then --csv is still
  // refused.
  bool form_given = false;
  bool options_ended = false;
};

core::Status read_dir(Reader& r, std::string_view word) {
  if (!r.options.dir.empty()) {
    return fail("one DIR only, not also `" + std::string(word) + "`");
  }
  // An empty DIR is refused because an empty `dir` is what the check above and read_run_options
  // take as no DIR given.
  if (word.empty()) {
    return fail("DIR is empty");
  }
  r.options.dir = std::string(word);
  return core::Unit{};
}

// `--name VALUE` or `--name=VALUE` of an option that takes a value; false when `word` is none.
core::Result<bool> read_valued(Reader& r, std::string_view word) {
  for (const auto name : r.names.valued) {
    std::string_view value;
    if (word == name) {
      // The next word is the value whatever it looks like, so `--name -x` gives the value -x.
      if (r.at + 1 >= r.args.size()) {
        return fail(std::string(name) + " needs a value");
      }
      value = r.args[++r.at];
    } else if (word.size() > name.size() && word.starts_with(name) && word[name.size()] == '=') {
      value = word.substr(name.size() + 1);
    } else {
      continue;
    }
    // Keyed by name, so `--name 1 --name=2` fails as given twice.
    if (!r.options.values.emplace(name, value).second) {
      return fail(std::string(name) + " is given twice");
    }
    return true;
  }
  return false;
}

core::Status read_flag(Reader& r, std::string_view word) {
  if (word == "--") {
    r.options_ended = true;
    return core::Unit{};
  }
  if (word == "--json" || word == "--csv") {
    if (r.form_given) {
      return fail("only one of --json and --csv");
    }
    r.form_given = true;
    r.options.form = word == "--json" ? ReportForm::Json : ReportForm::Csv;
    return core::Unit{};
  }
  // Stored under the pair's first name with the word given, so either name twice, or both names,
  // fails.
  for (const auto& [one, other] : r.names.pairs) {
    if (word == one || word == other) {
      if (!r.options.flags.emplace(one, word).second) {
        return fail("only one of " + std::string(one) + " and " + std::string(other));
      }
      return core::Unit{};
    }
  }
  return fail("unknown option " + std::string(word));
}

core::Status read_word(Reader& r) {
  const std::string_view word = r.args[r.at];
  // After `--` every word is DIR, and a lone `-` is too.
  if (r.options_ended || !word.starts_with("-") || word == "-") {
    return read_dir(r, word);
  }
  auto valued = read_valued(r, word);
  if (!valued) {
    return valued.error();
  }
  if (valued.value()) {
    return core::Unit{};
  }
  return read_flag(r, word);
}

} // namespace

core::Result<RunOptions> read_run_options(std::span<const std::string_view> args,
                                          const OptionNames& names) {
  Reader r{args, names};
  for (; r.at < args.size(); ++r.at) {
    auto step = read_word(r);
    if (!step) {
      return step.error();
    }
  }
  if (r.options.dir.empty()) {
    return fail("DIR is missing");
  }
  return std::move(r.options);
}

core::Result<std::uint64_t> read_whole(std::string_view option, std::string_view text,
                                       std::uint64_t least, std::uint64_t most) {
  std::uint64_t value = 0;
  const auto* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value);
  // stop != end rejects `12kb`, a leading sign fails as no number and an overflow as out of range,
  // and all of these get the same message.
  if (text.empty() || error != std::errc() || stop != end || value < least || value > most) {
    return fail(std::string(option) + " needs a whole number from " + std::to_string(least) +
                " to " + std::to_string(most) + ", not `" + std::string(text) + "`");
  }
  return value;
}

int usage_error(std::string_view command, const core::Error& error) {
  std::cerr << "cindral-cli " << command << ": " << error.text
            << "\n(cindral-cli --help lists the options)\n";
  return 2;
}

void watched(std::atomic<bool>& stop, std::function<void()> draw,
             const std::function<void()>& work) {
  // Progress is drawn only when stderr is a terminal, so redirected output gets no redraws.
  if (isatty(STDERR_FILENO) != 1) {
    draw = nullptr;
  }
  // The watch outlives work; its destructor stops the watcher, drains a late Ctrl+C and restores
  // the signal mask.
  const InterruptWatch watch(stop, std::move(draw));
  work();
}

JsonRecords::JsonRecords(std::ostream& out, const core::OrderedJson& head, std::string_view key)
    : out_(out) {
  auto fields = core::dump_compact(head);
  fields.pop_back(); // the closing brace: the records follow inside the object
  // With head {"dir":"x"} and key records this writes {"dir":"x","records":[, and an empty head
  // gives {"records":[ without a comma.
  out_ << fields << (head.empty() ? "" : ",") << core::dump_compact(std::string(key)) << ":[";
}

void JsonRecords::add(const core::OrderedJson& record) {
  // Commas go before every record but the first, each on its own line, so end() needs none.
  out_ << (first_ ? "\n" : ",\n") << core::dump_compact(record);
  first_ = false;
}

void JsonRecords::end() {
  out_ << "\n]}\n";
}

void add_path_hex(core::OrderedJson& record, std::string_view path) {
  if (!is_utf8(path)) {
    record["path_hex"] = hex_bytes(path);
  }
}

} // namespace cindral::cli
