// Texts of the checker: fixed 30-byte CP866 buffers ending at their first zero byte or line feed.
#pragma once

#include <array>
#include <cstddef>

namespace sc {

inline constexpr std::size_t kTextSize = 30;
using Text = std::array<unsigned char, kTextSize>;

}  // namespace sc
