// Resizing the terminal while a checker runs: the console takes the new size and asks where the
// terminal's cursor went, so that what is typed after the resize lands, and is marked, where the
// terminal shows the cursor.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/tmux.h"

namespace sc::e2e {
namespace {

constexpr int kRed = 1;    // SGR 31
constexpr int kGrey = -1;  // light grey: the default foreground, SGR 39

struct Size {
  int width;
  int height;
};

struct Scenario {
  const char* name;
  const char* program;
  const char* shell_before;  // printed by the shell before the program starts
  const char* keys;          // typed before the resize
  std::vector<Size> sizes;   // the resizes, one after another
  bool enter;                // the full rules: also a word ended by Enter, then one on the new line
};

void PrintTo(const Scenario& s, std::ostream* out) {
  *out << s.name;
}

// An expected cell: character and foreground.
struct Want {
  int x;
  int y;
  char32_t ch;
  int fg;
};

// A blank shows no foreground.
bool looks_the_same(const PaneCell& a, const PaneCell& b) {
  return a.ch == b.ch && a.bg == b.bg && (a.ch == U' ' || (a.fg == b.fg && a.blink == b.blink));
}

// Where the pane differs from the cells and the cursor wanted, empty when it does not. Every
// other cell must be as it was in before, scrolled up by scrolled rows.
std::string differences(Tmux& t, const std::vector<Want>& cells, std::pair<int, int> cursor,
                        const std::vector<std::vector<PaneCell>>& before, int scrolled) {
  std::ostringstream out;
  const auto pane = t.cells();
  std::vector<std::vector<bool>> wanted(pane.size(), std::vector<bool>(pane[0].size()));
  for (const Want& w : cells) {
    if (w.y < 1 || w.y > static_cast<int>(pane.size()) || w.x < 1 ||
        w.x > static_cast<int>(pane[0].size())) {
      out << "cell (" << w.x << "," << w.y << ") off the pane\n";
      continue;
    }
    wanted[static_cast<std::size_t>(w.y - 1)][static_cast<std::size_t>(w.x - 1)] = true;
    const PaneCell& c = pane[static_cast<std::size_t>(w.y - 1)][static_cast<std::size_t>(w.x - 1)];
    if (c.ch != w.ch || c.fg != w.fg) {
      out << "cell (" << w.x << "," << w.y << "): U+" << std::hex << static_cast<int>(c.ch)
          << " fg " << std::dec << c.fg << ", want U+" << std::hex << static_cast<int>(w.ch)
          << " fg " << std::dec << w.fg << "\n";
    }
  }
  for (std::size_t y = 0; y < pane.size(); ++y) {
    for (std::size_t x = 0; x < pane[y].size(); ++x) {
      const std::size_t from = y + static_cast<std::size_t>(scrolled);
      const PaneCell was = from < before.size() ? before[from][x] : PaneCell{};
      if (!wanted[y][x] && !looks_the_same(pane[y][x], was)) {
        out << "cell (" << x + 1 << "," << y + 1 << ") changed to U+" << std::hex
            << static_cast<int>(pane[y][x].ch) << std::dec << " fg " << pane[y][x].fg << " bg "
            << pane[y][x].bg << " from U+" << std::hex << static_cast<int>(was.ch) << std::dec
            << " fg " << was.fg << ", but nothing was typed there\n";
      }
    }
  }
  const auto at = t.cursor();
  if (at != cursor) {
    out << "cursor (" << at.first << "," << at.second << "), want (" << cursor.first << ","
        << cursor.second << ")\n";
  }
  return out.str();
}

// The cells of text typed at (x, y) on one row, in colour fg.
void add_row(std::vector<Want>& cells, int x, int y, std::u32string_view text, int fg) {
  for (const char32_t c : text)
    cells.push_back({x++, y, c, fg});
}

class Resize : public testing::TestWithParam<Scenario> {
 protected:
  Tmux tmux;
};

TEST_P(Resize, TypedAfterTheResizeLandsAtTheTerminalsCursor) {
  const Scenario& s = GetParam();
  copy_sample(tmux.dir());
  tmux.start(80, 25,
             std::string("printf '") + s.shell_before + "'; exec " +
                 shell_quote(program(s.program).string()));
  const int start_row = 3 + static_cast<int>(std::string_view(s.shell_before).size() / 2);
  ASSERT_TRUE(tmux.wait_for_cursor(1, start_row)) << tmux.screen_dump();
  tmux.send_text(s.keys);
  int chars = 0;
  for (const char c : std::string_view(s.keys))
    chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  ASSERT_TRUE(tmux.wait_for_cursor(1 + chars, start_row)) << tmux.screen_dump();

  for (const Size& size : s.sizes)
    tmux.resize(size.width, size.height);
  const Size last = s.sizes.back();
  ASSERT_TRUE(
      Tmux::wait_for([&] { return tmux.width() == last.width && tmux.height() == last.height; }));
  const auto [cx, cy] = tmux.cursor();
  const auto before = tmux.cells();
  int scrolled = 0;
  const bool full = std::string_view(s.program) == "spellcheck";
  // Not found: the word and the blank after it turn red in place.
  const std::u32string_view word = U"собакку";
  ASSERT_LE(cx + static_cast<int>(word.size()) + 1, last.width) << "the scenario must leave room";
  tmux.send_text("собакку ");
  std::vector<Want> cells;
  add_row(cells, cx, cy, U"собакку ", kRed);
  std::pair<int, int> cursor{cx + 8, cy};
  std::string diff;
  EXPECT_TRUE(Tmux::wait_for([&] {
    return (diff = differences(tmux, cells, cursor, before, scrolled)).empty();
  })) << diff
      << tmux.screen_dump();
  if (!s.enter) return;

  // Found and ended by Enter: left as typed, a new line after it (on the last row the screen
  // scrolls up); then a word not found on the new line.
  ASSERT_TRUE(full);
  tmux.send_text("дом");
  tmux.send_keys({"Enter"});
  add_row(cells, cx + 8, cy, U"дом", kGrey);
  const bool scrolls = cy == last.height;
  if (scrolls) {
    for (Want& w : cells)
      --w.y;
    scrolled = 1;
  }
  const int next = scrolls ? cy : cy + 1;
  tmux.send_text("кошкка ");
  add_row(cells, 1, next, U"кошкка ", kRed);
  cursor = {8, next};
  EXPECT_TRUE(Tmux::wait_for([&] {
    return (diff = differences(tmux, cells, cursor, before, scrolled)).empty();
  })) << diff
      << tmux.screen_dump();
}

// Two words of 29 letters: the cursor in column 61.
constexpr const char* kLongLine = "ааааааааааааааааааааааааааааа ааааааааааааааааааааааааааааа ";

const Scenario kScenarios[] = {
    {"NarrowerThanTheCursorColumn", "spellcheck", "", kLongLine, {{40, 10}}, true},
    {"WiderAndTaller", "spellcheck", "", "кот дом ", {{120, 40}}, true},
    {"LowerThanTheCursorRow",
     "spellcheck",
     "\\n\\n\\n\\n\\n\\n\\n\\n\\n\\n\\n\\n",
     "кот ",
     {{80, 8}},
     true},
    {"Small", "spellcheck", "", "кот ", {{20, 5}}, true},
    {"TwiceBeforeAKey", "spellcheck", "", "кот дом ", {{50, 12}, {90, 30}}, true},
    {"SmallAndBack", "spellcheck", "", "кот ", {{10, 3}, {80, 25}}, true},
    // A word not found, then found words: the third found one pauses 5 s; the resize comes then.
    {"DuringAPause", "spellcheck", "", "ъъъ кот кот кот ", {{60, 20}}, true},
    {"BasicNarrower", "spellcheck-basic", "", kLongLine, {{40, 10}}, false},
    {"BasicDuringAPause", "spellcheck-basic", "", "ъъъ кот кот кот ", {{60, 20}}, false},
};

INSTANTIATE_TEST_SUITE_P(Scenarios, Resize, testing::ValuesIn(kScenarios),
                         [](const testing::TestParamInfo<Scenario>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace sc::e2e
