// The key decoder over arbitrary terminal input. The same bytes must decode to the same events
// however they are split into reads: pauses of 50 ms or more split the input into bursts, and
// reads of random lengths less than 50 ms apart decode as each burst in one read, with the same
// pauses between them. Every zero key is followed by its scan code, and position replies come
// only while one is expected.
//
// Input: a byte of flags (bit 0: a position reply is expected), a byte seeding the split, then
// the terminal's bytes.

#include <string_view>
#include <vector>

#include "console/keys.h"
#include "tests/fuzz/support.h"

namespace {

using Event = sc::KeyDecoder::Event;
using sc::fuzz::check;

bool same(const std::vector<Event>& a, const std::vector<Event>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].kind != b[i].kind || a[i].byte != b[i].byte || a[i].row != b[i].row ||
        a[i].col != b[i].col) {
      return false;
    }
  }
  return true;
}

void drain(sc::KeyDecoder& d, std::int64_t now, std::vector<Event>& out) {
  while (const auto e = d.next(now))
    out.push_back(*e);
  const int t = d.timeout_ms(now);
  check(t >= -1 && t <= 50, "time-out out of range");
}

// A decoder as made, copied over the ones kept across inputs: the copy keeps their buffers'
// room, so that a decoder allocates once per process rather than per input.
const sc::KeyDecoder kFresh;

// Feeds a burst to d in one read at now (a pause after the one before) and appends its events.
void burst(sc::KeyDecoder& d, std::string_view bytes, std::int64_t now, std::vector<Event>& out) {
  d.feed({reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()}, now);
  drain(d, now, out);
}

// A small generator for the split points, so that one input tries many splits.
struct Split {
  std::uint32_t state;
  std::uint32_t next() {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sc::fuzz::Input in(data, size);
  const bool position = (in.byte() & 1) != 0;
  Split split{in.byte() * 2654435761u + 1};
  const std::string_view bytes = in.rest_view();

  // Reads of random lengths, some after a pause; events taken between reads. One split per input:
  // the fuzzer varies the seed byte to try others. Kept across inputs, so that their storage is
  // allocated once.
  static std::vector<Event> got, want;
  static sc::KeyDecoder d, whole;
  d = kFresh;
  whole = kFresh;
  d.expect_position(position);
  whole.expect_position(position);
  got.clear();
  want.clear();
  std::size_t burst_start = 0;
  std::int64_t now = 1000;
  std::int64_t whole_now = 1000;
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t n = std::min<std::size_t>(1 + split.next() % 8, bytes.size() - at);
    const std::uint32_t r = split.next();
    if (at > 0 && r % 16 == 0) {
      // A pause: what came before it is one burst.
      now += 50 + r % 100;
      burst(whole, bytes.substr(burst_start, at - burst_start), whole_now, want);
      whole_now += 1000;
      burst_start = at;
    } else {
      now += r % 50;
    }
    d.feed({reinterpret_cast<const unsigned char*>(bytes.data()) + at, n}, now);
    drain(d, now, got);
    at += n;
  }
  d.finish();
  drain(d, now, got);
  // Without a pause the whole input is one burst.
  burst(whole, bytes.substr(burst_start), whole_now, want);
  whole.finish();
  drain(whole, whole_now, want);
  check(same(got, want), "the events depend on how the bytes were split");

  for (std::size_t i = 0; i < got.size(); ++i) {
    const Event& e = got[i];
    if (e.kind == Event::Kind::position) {
      check(position, "a position reply while none was expected");
      check(e.row >= 1 && e.col >= 1, "position reply off the screen's origin");
    } else if (e.kind == Event::Kind::key && e.byte == 0) {
      check(i + 1 < got.size() && got[i + 1].kind == Event::Kind::key && got[i + 1].byte != 0,
            "a zero key without its scan code");
      ++i;
    }
  }
  return 0;
}
