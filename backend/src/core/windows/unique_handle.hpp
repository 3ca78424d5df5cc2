// A Windows handle owned by one object: closed when the owner goes, handed on only by moving.
// Declared without <windows.h>, so portable code that holds folders (core/folder_edge.hpp) sees
// no system header: a HANDLE is a pointer, and both of the system's "no handle" values (null and
// INVALID_HANDLE_VALUE) are held as null.
#pragma once

#include <bit>
#include <cstdint>
#include <utility>

namespace cindral::core {

class UniqueHandle {
public:
  using Native = void*; // HANDLE

  UniqueHandle() = default;
  explicit UniqueHandle(Native handle) : handle_(handle == invalid_value() ? nullptr : handle) {}
  ~UniqueHandle() { reset(); }
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) {
      reset(other.release());
    }
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;

  // The handle, or INVALID_HANDLE_VALUE when none is held (what the system's calls reject).
  Native get() const { return handle_ != nullptr ? handle_ : invalid_value(); }
  bool valid() const { return handle_ != nullptr; }
  Native release() { return std::exchange(handle_, nullptr); }
  void reset(Native handle = nullptr);

  // INVALID_HANDLE_VALUE, which CreateFileW answers on failure.
  static Native invalid_value() { return std::bit_cast<Native>(std::intptr_t{-1}); }

private:
  Native handle_ = nullptr;
};

} // namespace cindral::core
