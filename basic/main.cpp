#include "checker/program.h"
#include "checker/rules.h"

int main() {
  return sc::run_program(sc::kBasicRules);
}
