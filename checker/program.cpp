#include "checker/program.h"

#include <memory>
#include <optional>

#include "checker/checker.h"
#include "console/terminal_console.h"

namespace sc {

int run_program(const Rules& rules) {
  std::optional<CheckerState> st = open_data_files(rules);
  if (!st) return 1;
  const std::unique_ptr<Console> con = make_terminal_console();
  return key_loop(*st, *con, rules);
}

}  // namespace sc
