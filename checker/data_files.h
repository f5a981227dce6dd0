// Where the programs find dict.dat and spec.dat: the current directory, or the installed pair
// beside the program when the current directory holds neither.
#pragma once

#include <string>

namespace sc {

struct DataFiles {
  std::string dict;     // the path to open for "dict.dat"
  std::string affixes;  // and for "spec.dat"
  // The current directory holds neither name, so the pair comes from installed_dir.
  bool installed = false;
  std::string installed_dir;
};

// The installed data folder: ../share/spellcheck from the folder of the running program, or ""
// when the program's own path cannot be read.
std::string installed_data_dir();

// The current directory "holds" a name when an entry of that name exists, whatever it is (a
// dangling symbolic link included): what the user put there is used, or fails, but is never
// passed over for the installed pair.
DataFiles find_data_files();

}  // namespace sc
