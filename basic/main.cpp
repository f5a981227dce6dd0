/*
 * Runs the shared checker program with the basic rules.
 */
#include <span>

#include "basic/basic_rules.h"
#include "checker/program.h"

int main(int argc, char** argv) {
  // Leaves out argv[0], so only the arguments proper are passed.
  return sc::run_program(sc::kBasicRules, std::span<char* const>(argv, argc).subspan(1));
}
