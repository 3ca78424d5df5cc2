// Reading an export's text: the file in large blocks, inflated when it is gzip (several members
// one after another, as `cat a.gz b.gz` makes, are one text), and the JSON values of the format
// taken one at a time with no recursion, so no file can exhaust the stack.
#include "core/ncdu_reader.hpp"

#include "core/os_error.hpp"
#include "core/utf8_text.hpp"

#include <algorithm>
#include <cerrno>
#include <span>
#include <zlib.h>

namespace cindral::core {
namespace {

constexpr std::size_t kReaderBlock = std::size_t{256} * 1024;
constexpr unsigned char kGzipMagic0 = 0x1f;
constexpr unsigned char kGzipMagic1 = 0x8b;
constexpr int kGzipWindowBits = 15 + 16; // the largest window, gzip wrapper only

bool export_digit(int c) {
  return c >= '0' && c <= '9';
}

// What a number of any form is written with, its first byte aside.
bool export_number_part(int c) {
  return export_digit(c) || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E';
}

bool export_space(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

int export_hex_digit(int c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

std::string export_byte_text(int c) {
  if (c < 0) {
    return "the end of the text";
  }
  if (c >= 0x21 && c < 0x7f) {
    return std::string("'") + static_cast<char>(c) + "'";
  }
  static constexpr char kHex[] = "0123456789abcdef";
  return std::string("byte 0x") + kHex[(c >> 4) & 0xf] + kHex[c & 0xf];
}

} // namespace

struct NcduReader::Gunzip {
  z_stream stream{};
  bool member_ended = false;
  ~Gunzip() { inflateEnd(&stream); }
};

NcduReader::NcduReader(const std::string& file, std::uint64_t max_bytes, std::string& error)
    : max_bytes_(max_bytes) {
  OpenedFile opened = open_content(file, ContentUse::Stream);
  if (opened.error != 0) {
    error = os_error_reason(opened.error);
    return;
  }
  // Only a regular file is read, so the size taken from its opened state bounds every read below.
  if (!opened.state.regular) {
    error = "not a regular file";
    return;
  }
  file_ = std::move(opened.handle);
  file_size_ = opened.state.size;
  raw_.resize(kReaderBlock);
  text_.resize(kReaderBlock);
  // The format is chosen by the first two bytes alone: a file of at least two bytes that starts 1f
  // 8b is inflated, and anything else is read as plain text.
  unsigned char head[2] = {0, 0};
  if (file_size_ >= 2 && read_at(file_, 0, head) == 0 && head[0] == kGzipMagic0 &&
      head[1] == kGzipMagic1) {
    gunzip_ = std::make_unique<Gunzip>();
    if (inflateInit2(&gunzip_->stream, kGzipWindowBits) != Z_OK) {
      error = "the gzip reader could not start";
      return;
    }
  }
  // Each early return leaves the reason in `error`, and it is cleared only here on full success,
  // so a caller tests `error.empty()`.
  error.clear();
}

NcduReader::~NcduReader() = default;

// Only the first problem and its place are kept, so a caller that refuses again after a failed
// call cannot hide where the text first went wrong; failed_ then makes fill() and every reading
// call stop.
bool NcduReader::refuse(const TextPlace& where, std::string what) {
  if (problem_.empty()) {
    problem_ = std::move(what);
    problem_place_ = where;
  }
  failed_ = true;
  return false;
}

// The buffer is replaced whole (at_ and end_ back to 0), so this runs only once everything
// buffered has been taken.
bool NcduReader::fill() {
  if (failed_) {
    return false;
  }
  at_ = 0;
  end_ = 0;
  if (gunzip_) {
    if (!inflate_more()) {
      return false;
    }
  } else {
    if (file_offset_ >= file_size_) {
      return false;
    }
    // Plain text comes in blocks of min(buffer, bytes left): a 600 KiB file is read as 256, 256
    // and 88 KiB.
    const auto count =
        static_cast<std::size_t>(std::min<std::uint64_t>(text_.size(), file_size_ - file_offset_));
    if (const int error = read_at(file_, file_offset_, std::span(text_.data(), count));
        error != 0) {
      return refuse(place_, os_error_reason(error));
    }
    file_offset_ += count;
    end_ = count;
  }
  // The limit counts text after gunzip, so a small gzip file that inflates past max_bytes_ is
  // refused at the block that crosses it.
  text_bytes_ += end_;
  if (text_bytes_ > max_bytes_) {
    return refuse(place_, "the text is longer than the " + std::to_string(max_bytes_) +
                              " bytes an import may hold");
  }
  return true;
}

// Loops until inflate has produced at least one byte (avail_out below the buffer size), reading
// more raw input each time the last read is used up.
bool NcduReader::inflate_more() {
  z_stream& z = gunzip_->stream;
  z.next_out = text_.data();
  z.avail_out = static_cast<uInt>(text_.size());
  while (z.avail_out == text_.size()) {
    if (z.avail_in == 0) {
      // Input is used up: this is a clean end only if the last gzip member ended; otherwise the
      // data was cut short.
      if (file_offset_ >= file_size_) {
        return gunzip_->member_ended ? false : refuse(place_, "the gzip data ends too early");
      }
      const auto count =
          static_cast<std::size_t>(std::min<std::uint64_t>(raw_.size(), file_size_ - file_offset_));
      if (const int error = read_at(file_, file_offset_, std::span(raw_.data(), count));
          error != 0) {
        return refuse(place_, os_error_reason(error));
      }
      file_offset_ += count;
      z.next_in = raw_.data();
      z.avail_in = static_cast<uInt>(count);
    }
    // Once a member has ended, input that starts with 0x1f is taken as the next member and
    // inflateReset restarts the stream with the same window bits; any other byte ends the text.
    if (gunzip_->member_ended) {
      if (z.next_in[0] != kGzipMagic0) {
        return false; // padding after the last member, which gzip itself passes over too
      }
      inflateReset(&z);
      gunzip_->member_ended = false;
    }
    // Z_BUF_ERROR only means no progress with the input at hand, which the loop then refills; any
    // other error is damage, reported with zlib's message where it gives one.
    const int rc = inflate(&z, Z_NO_FLUSH);
    if (rc == Z_STREAM_END) {
      gunzip_->member_ended = true;
    } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
      return refuse(place_, std::string("the gzip data is damaged") +
                                (z.msg != nullptr ? std::string(" (") + z.msg + ")" : ""));
    }
  }
  // The count produced may be less than a full block; readers only use bytes below end_.
  end_ = text_.size() - z.avail_out;
  return true;
}

int NcduReader::look_byte() {
  if (at_ == end_ && !fill()) {
    return -1;
  }
  return text_[at_];
}

// A newline moves to column 1 of the next line, and every other byte counts one column, so a
// three-byte UTF-8 character advances the column by three.
int NcduReader::next_byte() {
  const int c = look_byte();
  if (c < 0) {
    return c;
  }
  ++at_;
  if (c == '\n') {
    ++place_.line;
    place_.column = 1;
  } else {
    ++place_.column;
  }
  return c;
}

void NcduReader::skip_space() {
  while (export_space(look_byte())) {
    next_byte();
  }
}

TextPlace NcduReader::place() {
  skip_space();
  return place_;
}

// The byte is left in place; the next value reader starts on it.
int NcduReader::peek() {
  skip_space();
  return look_byte();
}

// False when a read failure made peek() give -1, so a broken file is never taken for a clean end.
bool NcduReader::at_end() {
  return peek() < 0 && !failed_;
}

// If the look itself failed on the file, that problem stands instead of a misleading "expected …
// found the end of the text".
bool NcduReader::expect(char c, const char* what) {
  const TextPlace where = place();
  const int got = look_byte();
  if (got != static_cast<unsigned char>(c)) {
    return failed_ ? false
                   : refuse(where,
                            std::string("expected ") + what + ", found " + export_byte_text(got));
  }
  next_byte();
  return true;
}

bool NcduReader::read_escape(std::string& out, const TextPlace& where) {
  const int c = next_byte();
  switch (c) {
  case '"':
  case '\\':
  case '/':
    out.push_back(static_cast<char>(c));
    return true;
  case 'b':
    out.push_back('\b');
    return true;
  case 'f':
    out.push_back('\f');
    return true;
  case 'n':
    out.push_back('\n');
    return true;
  case 'r':
    out.push_back('\r');
    return true;
  case 't':
    out.push_back('\t');
    return true;
  case 'u':
    break;
  default:
    return refuse(where, "an unknown escape \\" + export_byte_text(c));
  }
  auto read_hex4 = [&](std::uint32_t& code) {
    code = 0;
    for (int i = 0; i < 4; ++i) {
      const int digit = export_hex_digit(next_byte());
      if (digit < 0) {
        return refuse(where, "a \\u escape without four hexadecimal digits");
      }
      code = code * 16 + static_cast<std::uint32_t>(digit);
    }
    return true;
  };
  std::uint32_t code = 0;
  if (!read_hex4(code)) {
    return false;
  }
  if (code >= 0xdc00 && code <= 0xdfff) {
    return refuse(where, "a low surrogate escape with no high one before it");
  }
  if (code >= 0xd800 && code <= 0xdbff) {
    std::uint32_t low = 0;
    if (next_byte() != '\\' || next_byte() != 'u' || !read_hex4(low) || low < 0xdc00 ||
        low > 0xdfff) {
      return refuse(where, "a high surrogate escape with no low one after it");
    }
    code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
  }
  append_utf8(out, static_cast<char32_t>(code));
  return true;
}

// Bytes from 0x20 up are copied unchanged, so names that are not valid UTF-8 keep their bytes
// exactly.
bool NcduReader::read_string(std::string& out, std::size_t max_length) {
  out.clear();
  const TextPlace where = place();
  if (look_byte() != '"') {
    return failed_ ? false
                   : refuse(where, "expected a string, found " + export_byte_text(look_byte()));
  }
  next_byte();
  for (;;) {
    const TextPlace here = place_;
    const int c = next_byte();
    if (c < 0) {
      return failed_ ? false : refuse(where, "a string that never ends");
    }
    if (c == '"') {
      return true;
    }
    if (c == '\\') {
      if (!read_escape(out, here)) {
        return false;
      }
    } else if (c < 0x20) {
      return refuse(here, "a control character inside a string (" + export_byte_text(c) + ")");
    } else {
      out.push_back(static_cast<char>(c));
    }
    // Checked after each byte or decoded escape, so the length counts the bytes out holds, not the
    // escaped text.
    if (out.size() > max_length) {
      return refuse(where, "a string longer than " + std::to_string(max_length) + " bytes");
    }
  }
}

// The sign is kept apart from the magnitude, so the full unsigned 64-bit range is available either
// way.
bool NcduReader::read_integer(ExportNumber& out) {
  out = {};
  const TextPlace where = place();
  if (look_byte() == '-') {
    out.negative = true;
    next_byte();
  }
  if (!export_digit(look_byte())) {
    return failed_
               ? false
               : refuse(where, "expected a whole number, found " + export_byte_text(look_byte()));
  }
  while (export_digit(look_byte())) {
    const auto digit = static_cast<std::uint64_t>(next_byte() - '0');
    // This refuses when magnitude * 10 + digit would pass UINT64_MAX: 1844674407370955161 followed
    // by 5 gives exactly 18446744073709551615, but followed by 6 it is refused.
    if (out.magnitude > (UINT64_MAX - digit) / 10) {
      return refuse(where, "a number too large to hold");
    }
    out.magnitude = out.magnitude * 10 + digit;
  }
  // Only a point or an exponent right after the digits is refused here; any other byte is left for
  // the caller to judge.
  const int after = look_byte();
  if (after == '.' || after == 'e' || after == 'E') {
    return refuse(where, "a fraction or an exponent where a whole number belongs");
  }
  // The look after the last digit may have hit a file failure, which this reports.
  return !failed_;
}

// Bytes are taken as they are compared, and a mismatch is reported at the literal's start: "tru"
// followed by anything else fails as "expected true".
bool NcduReader::read_literal(const char* word) {
  const TextPlace where = place();
  for (const char* c = word; *c != '\0'; ++c) {
    if (next_byte() != static_cast<unsigned char>(*c)) {
      return failed_ ? false : refuse(where, std::string("expected ") + word);
    }
  }
  return true;
}

bool NcduReader::read_bool(bool& out) {
  const TextPlace where = place();
  const int c = look_byte();
  if (c == 't' && read_literal("true")) {
    out = true;
    return true;
  }
  if (c == 'f' && read_literal("false")) {
    out = false;
    return true;
  }
  // When read_literal already refused, failed_ is set, so no second problem replaces it.
  return failed_ ? false : refuse(where, "expected true or false, found " + export_byte_text(c));
}

// Walks any value without recursion: in_object holds one flag per open container, true for an
// object. Each pass of the outer loop takes one value, and the inner loop then closes containers
// until a comma or the outermost value is done.
bool NcduReader::skip_value(std::uint32_t max_depth) {
  std::vector<bool> in_object; // the containers open, innermost last
  std::string ignored;
  for (;;) {
    // A value starts here.
    const TextPlace where = place();
    const int c = look_byte();
    if (c == '{' || c == '[') {
      // Depth counts open containers: with max_depth 1, [1] is skipped, but [[1]] is refused at
      // the inner '['.
      if (in_object.size() >= max_depth) {
        return refuse(where, "values nested deeper than " + std::to_string(max_depth));
      }
      next_byte();
      in_object.push_back(c == '{');
      // An empty container closes at once and counts as a finished value in the loop below.
      if (peek() == (c == '{' ? '}' : ']')) {
        next_byte();
        in_object.pop_back();
      } else if (c == '{') {
        if (!read_string(ignored, max_bytes_) || !expect(':', "':'")) {
          return false;
        }
        continue;
      } else {
        continue;
      }
    } else if (c == '"') {
      if (!read_string(ignored, max_bytes_)) {
        return false;
      }
    } else if (c == 't' || c == 'f' || c == 'n') {
      if (!read_literal(c == 't' ? "true" : c == 'f' ? "false" : "null")) {
        return false;
      }
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      // The value is dropped, so a number is taken as the run of digits, signs, points and
      // exponent letters that follows its first byte.
      while (export_number_part(look_byte())) {
        next_byte();
      }
    } else {
      return failed_ ? false : refuse(where, "expected a value, found " + export_byte_text(c));
    }
    // After a value: more of its container, or the container's end.
    for (;;) {
      // Nothing is left open, so the value just skipped was the outermost one.
      if (in_object.empty()) {
        return !failed_;
      }
      const TextPlace next_place = place();
      const int next = look_byte();
      if (next == ',') {
        next_byte();
        // After a comma inside an object, the next key and its colon are taken here, so the outer
        // loop always starts at a value.
        if (in_object.back() && (!read_string(ignored, max_bytes_) || !expect(':', "':'"))) {
          return false;
        }
        break;
      }
      // Closing a container ends a value of the one around it, so the loop goes on to look past
      // it.
      if (next == (in_object.back() ? '}' : ']')) {
        next_byte();
        in_object.pop_back();
        continue;
      }
      return failed_ ? false
                     : refuse(next_place, std::string("expected ',' or '") +
                                              (in_object.back() ? '}' : ']') + "', found " +
                                              export_byte_text(next));
    }
  }
}

} // namespace cindral::core
