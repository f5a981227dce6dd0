// The whole of a file's bytes, read one way for every file the programs read entire.
#pragma once

#include <optional>
#include <string>

namespace sc {

// What fd holds from where it stands to its end; fd stays open. nullopt with errno set when a
// read fails. Throws std::bad_alloc.
std::optional<std::string> read_whole(int fd);

// The whole of the file at path; nullopt with errno set when it cannot be opened or read.
std::optional<std::string> read_whole(const std::string& path);

}  // namespace sc
