// DOS colours as a terminal shows them, for comparing a pane or a pyte screen with the model.
#pragma once

#include "console/screen.h"

namespace sc::e2e {

// DOS colours as the terminal numbers them: SGR 30 + this; -1 for the terminal's own.
inline int terminal_colour(unsigned char dos) {
  if (dos == Attr::kDefault) return -1;
  constexpr int kOrder[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kOrder[dos & 7] + (dos & 8 ? 8 : 0);
}

// Light grey, DOS's normal text colour, is drawn in the terminal's default foreground.
inline int terminal_foreground(unsigned char dos) {
  return dos == 7 ? -1 : terminal_colour(dos);
}

}  // namespace sc::e2e
