/*
 * Works out the colour expected in each cell of a row, types the row, waits for the checker to
 * catch up and compares the cells one by one.
 */
#include "tests/e2e/sentence.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace sc::e2e {

namespace {
constexpr int kRed = 1;    // SGR 31
constexpr int kGrey = -1;  // light grey: the default foreground, SGR 39
}  // namespace

void expect_only_red(Tmux& t, std::string_view text, const std::vector<std::u32string>& misspelt,
                     int y) {
  const std::u32string row = utf32(text) + U' ';
  ASSERT_LE(row.size(), static_cast<std::size_t>(t.width()));
  std::vector<int> want(row.size(), kGrey);
  // In "a, b" the blank at index 2 follows a comma, so want[2] is red while the comma stays grey.
  for (std::size_t i = 1; i < row.size(); ++i)
    if (row[i] == U' ' && std::u32string_view(U",.!?:;").find(row[i - 1]) != std::u32string::npos)
      want[i] = kRed;
  for (const std::u32string& word : misspelt) {
    // The word has to stand directly before a blank; six letters then give seven red cells.
    const std::size_t at = row.find(word + U' ');
    ASSERT_NE(at, std::u32string::npos);
    std::fill_n(want.begin() + static_cast<std::ptrdiff_t>(at), word.size() + 1, kRed);
  }
  t.send_text(std::string(text) + " ");
  // The last word's blank is written last, then the cursor stands after it.
  const int end = static_cast<int>(row.size());
  // A grey last blank looks the same before typing, so there only the cursor shows that the text
  // has arrived.
  ASSERT_TRUE(Tmux::wait_for(
      [&] {
        return fg(t.cells(), end, y) == want.back() && t.cursor() == std::pair{end + 1, y};
      },
      60s))
      << t.screen_dump();
  const auto cells = t.cells();
  EXPECT_EQ(row_text(cells, y).substr(0, row.size()), row);
  for (int x = 1; x <= end; ++x)
    EXPECT_EQ(fg(cells, x, y), want[static_cast<std::size_t>(x - 1)]) << "column " << x << "\n"
                                                                      << t.screen_dump();
}

}  // namespace sc::e2e
