// The values the whole checker's fuzz reference draws, counts and waits with, written apart
// from the programs' rules so that the reference stays independent of them; a unit test holds
// them equal to both rule sets.
#pragma once

#include <cstdint>
#include <string_view>

namespace sc::fuzz {

struct ReferenceValues {
  std::string_view delimiters;  // Enter counts as a space before the check in the full rules
  int word_pause_ms;
  int found_pause_ms;
};

inline constexpr ReferenceValues kReferenceFull{" \r.,!?`:;*()-", 500, 5000};
inline constexpr ReferenceValues kReferenceBasic{" \n", 0, 10000};

inline constexpr int kReferenceRed = 4;
inline constexpr int kReferenceLightGrey = 7;
inline constexpr std::int16_t kReferenceCountStart = 3;
inline constexpr std::int16_t kReferenceCountTrigger = 1;

}  // namespace sc::fuzz
