// The main of every test program: GoogleTest's, run with HOME and XDG_DATA_HOME pointing at an
// empty folder of this run's own, so that no test and no program a test starts reads the
// developer's own words or settings.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include "tests/support.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const sc::test::TempDir home;
  // Open to the user the program tests run some programs as.
  chmod(home.path().c_str(), 0755);
  setenv("HOME", home.path().c_str(), 1);
  setenv("XDG_DATA_HOME", home.path().c_str(), 1);
  return RUN_ALL_TESTS();
}
