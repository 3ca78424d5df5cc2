// The text of an ncdu export read in one pass: from the file through gunzip when it starts as
// gzip does, byte by byte with the line and column of each, and the few JSON values the format
// holds. Names are kept as the raw bytes they are (ncdu writes them unescaped, valid UTF-8 or
// not), which a general JSON library would refuse.
#pragma once

#include "core/content_read.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace cindral::core {

// Where a byte of the text is: line and column from 1, the column counted in bytes.
struct TextPlace {
  std::uint64_t line = 1;
  std::uint64_t column = 1;
};

// An integer as the export writes it.
struct ExportNumber {
  bool negative = false;
  std::uint64_t magnitude = 0;
};

class NcduReader {
public:
  // Opens `file`; "" in `error` on success, else the system's reason.
  NcduReader(const std::string& file, std::uint64_t max_bytes, std::string& error);
  NcduReader(const NcduReader&) = delete;
  NcduReader& operator=(const NcduReader&) = delete;
  NcduReader(NcduReader&&) = delete;
  NcduReader& operator=(NcduReader&&) = delete;
  ~NcduReader();

  // After any of the calls below returned false: what went wrong, and where.
  const std::string& problem() const { return problem_; }
  const TextPlace& problem_place() const { return problem_place_; }
  // Where the next byte that is not white space lies.
  TextPlace place();

  // The next byte that is not white space, not taken; -1 at the end of the text (or on a
  // failure of the file, which problem() then tells).
  int peek();
  // Takes `c` as the next byte that is not white space.
  bool expect(char c, const char* what);
  // Takes a string; its escapes decoded to bytes (\u as UTF-8). False, with a problem, when the
  // next value is not a string or is longer than `max_length`.
  bool read_string(std::string& out, std::size_t max_length);
  // Takes an integer (a fraction or an exponent is refused).
  bool read_integer(ExportNumber& out);
  bool read_bool(bool& out);
  // Takes any value, nested at most `max_depth` deep.
  bool skip_value(std::uint32_t max_depth);
  // True when nothing but white space is left.
  bool at_end();
  // Sets the problem at `where`; always false.
  bool refuse(const TextPlace& where, std::string what);

private:
  int next_byte(); // takes one byte; -1 at the end
  int look_byte(); // the next byte, not taken; -1 at the end
  bool fill();     // more text into the buffer; false at the end or on a failure
  bool inflate_more();
  void skip_space();
  bool read_literal(const char* word);
  bool read_escape(std::string& out, const TextPlace& where); // `where`: its backslash

  struct Gunzip;
  ContentHandle file_;
  std::uint64_t file_size_ = 0;
  std::uint64_t file_offset_ = 0;
  std::uint64_t max_bytes_ = 0;
  std::uint64_t text_bytes_ = 0;   // taken into the buffer so far
  std::vector<unsigned char> raw_; // bytes of the file not yet inflated
  std::size_t raw_at_ = 0;
  std::size_t raw_end_ = 0;
  std::unique_ptr<Gunzip> gunzip_; // set when the file is gzip
  std::vector<unsigned char> text_;
  std::size_t at_ = 0;
  std::size_t end_ = 0;
  bool failed_ = false;
  TextPlace place_;
  std::string problem_;
  TextPlace problem_place_;
};

} // namespace cindral::core
