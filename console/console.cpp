/*
 * Both printing calls format into a stack buffer and pass the bytes to a virtual writer, which
 * decides how they reach the screen.
 */
#include "console/console.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace sc {
namespace {

// Longer output is cut at the buffer's end: the checker never prints more than a word.
constexpr std::size_t kFormatBuffer = 1024;

// The span points into the caller's buffer and is valid only as long as that is.
std::span<const unsigned char> format(std::array<char, kFormatBuffer>& buffer, const char* fmt,
                                      std::va_list args) {
  const int n = std::vsnprintf(buffer.data(), buffer.size(), fmt, args);
  // vsnprintf returns the length the full text needs: 2000 is cut to 1023, leaving out the
  // terminating zero, and an error gives no bytes.
  const std::size_t len = n < 0 ? 0 : std::min(static_cast<std::size_t>(n), buffer.size() - 1);
  return {reinterpret_cast<const unsigned char*>(buffer.data()), len};
}

}  // namespace

void Console::cprintf(const char* fmt, ...) {
  std::array<char, kFormatBuffer> buffer;
  std::va_list args;
  va_start(args, fmt);
  const auto bytes = format(buffer, fmt, args);
  va_end(args);
  write_console(bytes);
}

void Console::printf(const char* fmt, ...) {
  std::array<char, kFormatBuffer> buffer;
  std::va_list args;
  va_start(args, fmt);
  const auto bytes = format(buffer, fmt, args);
  va_end(args);
  write_stdout(bytes);
}

}  // namespace sc
