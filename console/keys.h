// Turns the bytes a terminal sends into the DOS key bytes getche returns: UTF-8 for CP866's
// letters, escape sequences for the PC's extended keys (a zero byte, then the scan code).
// A pure function of the byte stream and a clock in milliseconds, so any split of the same bytes
// into reads decodes to the same keys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

namespace sc {

class KeyDecoder {
 public:
  // What next() hands out: a key byte, the reply to a cursor position request, or the reply to
  // a background colour request (OSC 11).
  struct Event {
    enum class Kind : unsigned char { key, position, background } kind = Kind::key;
    unsigned char byte = 0;  // key
    int row = 0;             // position, from 1
    int col = 0;
    bool light = false;  // background
  };

  // Bytes read from the terminal at time now_ms.
  void feed(std::span<const unsigned char> bytes, std::int64_t now_ms);
  // The next decided event. A partial sequence stays pending until its bytes arrive or its time
  // (50 ms after its last byte) has passed at now_ms.
  std::optional<Event> next(std::int64_t now_ms);
  // Milliseconds from now_ms until a pending partial sequence times out, or -1 when none is
  // (0 when next() has an event now).
  int timeout_ms(std::int64_t now_ms) const;
  // The input has ended: pending bytes are decided as though their time had passed.
  void finish();
  // While set, "ESC [ row ; col R" is a cursor position reply, not a key.
  void expect_position(bool on);

 private:
  // Decodes the first buffered sequence into events_; false when there is none or it is partial.
  // With at_end a partial sequence is decided too, as though no byte could follow it.
  bool decide(bool at_end);
  bool timed_out(std::int64_t now_ms) const;

  std::vector<unsigned char> bytes_;  // undecided input from start_ on
  std::size_t start_ = 0;
  std::deque<Event> events_;
  std::int64_t last_ms_ = 0;  // when the last bytes arrived
  bool expect_position_ = false;
};

}  // namespace sc
