// A command's outcome: its value or the one error text it answers with. C++20 stand-in for
// std::expected, which clang-tidy 14 cannot parse.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace cindral::core {

struct Error {
  std::string text;
};

template <class T> class [[nodiscard]] Result {
public:
  Result(T value) : v_(std::move(value)) {}     // NOLINT(google-explicit-constructor)
  Result(Error error) : v_(std::move(error)) {} // NOLINT(google-explicit-constructor)

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  const T& value() const& { return std::get<0>(v_); }
  T& value() & { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  const Error& error() const { return std::get<1>(v_); }

private:
  std::variant<T, Error> v_;
};

// For operations that have nothing to give back but may fail.
struct Unit {};
using Status = Result<Unit>;

inline Error fail(std::string text) {
  return Error{std::move(text)};
}

} // namespace cindral::core
