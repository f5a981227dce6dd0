// Type-ahead: thousands of keys pasted at once into spellcheck-basic. None may be lost or
// reordered, so the terminal ends up showing exactly what the virtual console shows after the
// same keys.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

#include "basic/basic_rules.h"
#include "checker/rules.h"
#include "console/cp866.h"
#include "console/virtual_console.h"
#include "tests/e2e/tmux.h"
#include "tests/reliability/pane_model.h"

namespace sc::e2e {
namespace {

// Words no dictionary of Russian holds, so that no found word pauses: Latin consonants, digits
// and hard and soft signs, with now and then a backspace, an Enter (a letter to these rules) or a
// tab inside a word, a word too long for the buffer, and line feeds between words.
std::string pasted_keys(std::size_t count) {
  const std::u32string letters = U"bcdfghjklmnpqrstvwxz0123456789ъь";
  std::uint32_t state = 12345;
  const auto next = [&state](std::uint32_t n) {
    state = state * 1103515245u + 12345u;
    return (state >> 16) % n;
  };
  std::string keys;
  std::size_t n = 0;
  while (n < count) {
    const std::uint32_t length = next(20) == 0 ? 31 + next(10) : 1 + next(9);
    for (std::uint32_t i = 0; i < length; ++i, ++n) {
      const std::uint32_t r = next(40);
      if (r == 0) {
        keys += '\x7f';
      } else if (r == 1) {
        keys += '\r';
      } else if (r == 2) {
        keys += '\t';
      } else {
        append_utf8(keys, letters[next(static_cast<std::uint32_t>(letters.size()))]);
      }
    }
    keys += next(8) == 0 ? '\n' : ' ';
    ++n;
  }
  return keys;
}

// The keys as the checker reads them: CP866, the terminal's backspace as 8.
std::string as_dos_keys(const std::string& utf8) {
  std::string dos = cp866_from_utf8(utf8);
  for (char& c : dos) {
    if (c == '\x7f') c = '\b';
  }
  return dos;
}

TEST(TypeAhead, ThousandsOfPastedKeysAllArriveInOrder) {
  const std::string keys = pasted_keys(3000);

  // The same run on the virtual console.
  VirtualConsole con(80, 25);
  con.type(as_dos_keys(keys));
  ASSERT_EQ(run_key_loop(con, kBasicRules), kExitEndOfInput);
  ASSERT_TRUE(con.delays().empty()) << "a word was found and paused: choose other words";
  ASSERT_EQ(con.keys_left(), 0u);

  Tmux tmux;
  copy_sample(tmux.dir());
  tmux.start(80, 25, shell_quote(program("spellcheck-basic").string()));
  ASSERT_TRUE(tmux.wait_for_cursor(1, 3)) << tmux.screen_dump();
  tmux.send_text(keys);
  std::string diff;
  EXPECT_TRUE(Tmux::wait_for([&] { return (diff = differences(tmux, con)).empty(); }, 120s))
      << diff << tmux.screen_dump();
  tmux.send_keys({"C-c"});
  EXPECT_EQ(tmux.wait_exit(), 3);
}

// A letter whose two bytes a slow link delivers far apart is still that letter: the first
// byte's wait for the second has no time limit.
class SlowLink : public testing::TestWithParam<int> {};

TEST_P(SlowLink, LetterSplitAcrossAPauseArrivesWhole) {
  Tmux tmux;
  copy_sample(tmux.dir());
  tmux.start(80, 25, shell_quote(program("spellcheck").string()));
  ASSERT_TRUE(tmux.wait_for_cursor(1, 3)) << tmux.screen_dump();
  // "a" and the first byte of "ё"; the echo of "a" shows both have been read.
  tmux.run({"send-keys", "-t", "e2e", "-H", "61", "d1"});
  ASSERT_TRUE(tmux.wait_for_cursor(2, 3)) << tmux.screen_dump();
  // The pause between the letter's bytes is what is tested, not a wait for the program.
  std::this_thread::sleep_for(std::chrono::milliseconds(GetParam()));
  tmux.run({"send-keys", "-t", "e2e", "-H", "91", "62", "03"});
  EXPECT_TRUE(tmux.wait_for_text("aёb♥")) << tmux.screen_dump();
  EXPECT_EQ(tmux.wait_exit(), 3);
}

INSTANTIATE_TEST_SUITE_P(Pauses, SlowLink, testing::Values(100, 2000),
                         [](const testing::TestParamInfo<int>& info) {
                           return std::to_string(info.param) + "ms";
                         });

}  // namespace
}  // namespace sc::e2e
