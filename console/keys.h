// Turns the bytes a terminal sends into the DOS key bytes getche returns: UTF-8 (or a
// single-byte set) for CP866's letters and for the typographic characters nearest them, escape
// sequences for the PC's extended keys (a zero byte, then the scan code).
// A pure function of the byte stream and a clock in milliseconds, so any split of the same bytes
// into reads decodes to the same keys.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace sc {

// The characters of a single-byte set's bytes 0x80-0xFF as code points, 0 for none.
using UpperHalf = std::array<char32_t, 128>;

class KeyDecoder {
 public:
  // What next() hands out: a key byte, or the reply to a cursor position request.
  struct Event {
    enum class Kind : unsigned char { key, position } kind = Kind::key;
    unsigned char byte = 0;  // key
    int row = 0;             // position, from 1
    int col = 0;
    char32_t typed = 0;  // key: the character typed, on its first key (see Key::typed)
  };

  // Bytes read from the terminal at time now_ms.
  void feed(std::span<const unsigned char> bytes, std::int64_t now_ms);
  // The next decided event. A partial escape sequence stays pending until its bytes arrive or
  // its time (50 ms after its last byte) has passed at now_ms; an incomplete character waits for
  // its bytes however late they come, until a byte that cannot continue it or the end of input.
  std::optional<Event> next(std::int64_t now_ms);
  // Milliseconds from now_ms until a pending partial escape sequence times out, or -1 when none
  // does (0 when next() has an event now).
  int timeout_ms(std::int64_t now_ms) const;
  // The input has ended: pending bytes are decided as though no byte could follow them.
  void finish();
  // While set, "ESC [ row ; col R" is a cursor position reply, not a key.
  void expect_position(bool on);
  // The terminal sends a single-byte set (ASCII below 0x80) instead of UTF-8.
  void use_single_byte(const UpperHalf& upper);

 private:
  // What decide() does with a partial sequence: leaves it; decides it as it stands when a pause
  // ends it (an escape sequence, not an incomplete character); decides it whatever it is.
  enum class Partial : unsigned char { wait, after_pause, at_end };
  // Decodes the first buffered sequence into events_; false when there is none or it is left.
  bool decide(Partial partial);
  bool timed_out(std::int64_t now_ms) const;

  std::vector<unsigned char> bytes_;  // undecided input from start_ on
  std::size_t start_ = 0;
  // Decided events from events_[taken_] on; a vector, emptied once all are taken, so that a
  // decoder allocates nothing until its first event and little after.
  std::vector<Event> events_;
  std::size_t taken_ = 0;
  std::int64_t last_ms_ = 0;  // when the last bytes arrived
  bool expect_position_ = false;
  std::optional<UpperHalf> upper_;  // set for a single-byte terminal
  const UpperHalf* upper() const { return upper_ ? &*upper_ : nullptr; }
};

}  // namespace sc
