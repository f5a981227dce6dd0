// The real programs the program tests run, by name; only for the tests built with their paths.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace sc::test {

struct Program {
  std::string name;
  std::string binary;
};

inline void PrintTo(const Program& p, std::ostream* os) {
  *os << p.name;
}

inline std::vector<Program> programs() {
  return {
      {"spellcheck", SPELLCHECK_BIN},
#ifdef SPELLCHECK_BASIC_BIN
      {"spellcheck-basic", SPELLCHECK_BASIC_BIN},
#endif
  };
}

// The name of a test for a program: its name with "_" for "-".
inline std::string program_name(const testing::TestParamInfo<Program>& info) {
  std::string n = info.param.name;
  for (char& c : n) {
    if (c == '-') c = '_';
  }
  return n;
}

}  // namespace sc::test
