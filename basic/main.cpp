#include "basic/basic_rules.h"
#include "checker/program.h"

int main() {
  return sc::run_program(sc::kBasicRules);
}
