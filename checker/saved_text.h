// The text as typed, kept in a file (--save FILE): UTF-8, the characters the user typed (« and —
// too, not the keys they stand for), Backspace taking back the last one, Enter and Ctrl-J a line
// break. What FILE held before is kept in front of it and never taken back. Each save writes a
// temporary file in FILE's folder, syncs it and renames it over FILE, so FILE is always whole.
#pragma once

#include <csignal>
#include <optional>
#include <string>
#include <string_view>

#include "console/console.h"

namespace sc {

class SavedText {
 public:
  // Reads what FILE holds and makes sure its folder takes a new file; nullopt with errno set when
  // FILE cannot be read or written.
  static std::optional<SavedText> open(const std::string& path);
  SavedText(SavedText&&) noexcept = default;
  SavedText& operator=(SavedText&&) noexcept = default;
  SavedText(const SavedText&) = delete;
  SavedText& operator=(const SavedText&) = delete;

  // A character typed, in UTF-8.
  void add(std::string_view utf8);
  // Enter or Ctrl-J.
  void line_break() { add("\n"); }
  // Takes back the last character typed in this run, if any.
  void backspace();

  // Writes the whole text to FILE as described above; false, with errno set, when it could not.
  // Async-signal-safe (open, write, fsync, rename only) as long as no add or backspace is under
  // way, which they ensure by blocking signals while they change the text.
  [[nodiscard]] bool save() const;

  // What a key does to the text: Backspace takes back, Enter and Ctrl-J break the line, a key
  // that carries a typed character adds it; the rest (controls, extended keys) nothing.
  void keep(const Key& key);

  const std::string& text() const { return text_; }
  const std::string& path() const { return path_; }

 private:
  SavedText() = default;

  std::string path_;
  std::string temp_;  // beside path_, named once so that a signal handler needs no allocation
  std::string text_;
  std::size_t kept_ = 0;  // bytes of text_ that FILE held before this run
  int mode_ = 0644;
};

}  // namespace sc
