/*
 * Runs the program under the full rules, without argv's first entry.
 */
#include <span>

#include "checker/program.h"
#include "checker/rules.h"

int main(int argc, char** argv) {
  return sc::run_program(sc::kFullRules, std::span<char* const>(argv, argc).subspan(1));
}
