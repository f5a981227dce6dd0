// Texts of the checker: fixed 30-byte CP866 buffers ending at their first zero byte or line feed.
#pragma once

#include <array>
#include <cstddef>

namespace sc {

inline constexpr std::size_t kTextSize = 30;
using Text = std::array<unsigned char, kTextSize>;
// The line feed that ends a text, as a zero byte does.
inline constexpr unsigned char kLineFeed = 10;

}  // namespace sc
