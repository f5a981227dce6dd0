/*
 * Plays a console in memory. Input and output meet in put: getche takes a byte from the queue and
 * echoes it there, and putch, perror and both write functions pass their bytes through it to one
 * Screen. The stream given with each byte goes on to the Screen, which reports whether the byte
 * rang the bell. Bytes for the standard streams are also kept raw, so a test can compare what was
 * written with what is shown.
 */
#include "console/virtual_console.h"

#include <cstring>

#include "console/cp866.h"

namespace sc {

// has_row_ is declared before screen_, so it is set by the time the screen's height is chosen:
// with the row kept, a height of 25 gives a screen of 24 rows.
VirtualConsole::VirtualConsole(int width, int height, BottomRow bottom)
    : has_row_(keeps_row(bottom, height)), screen_(width, has_row_ ? height - 1 : height) {}

void VirtualConsole::type(std::string_view keys) {
  keys_.insert(keys_.end(), keys.begin(), keys.end());
}

void VirtualConsole::fail_reads() {
  fail_reads_ = true;
}

void VirtualConsole::place_cursor(int x, int y) {
  screen_.gotoxy(x, y);
}

Key VirtualConsole::getche() {
  // Nothing is consumed here, so further calls give the same answer until type() queues more.
  // fail_reads() has no effect while keys remain.
  if (keys_.empty()) return Key{fail_reads_ ? Key::Kind::read_error : Key::Kind::end_of_input, 0};
  const unsigned char c = keys_.front();
  keys_.pop_front();
  put(c, Stream::console);
  // A scan code after the zero byte is no text, nor is a control.
  const bool text = !after_zero_ && (c >= 0x80 || (c >= 0x20 && c != 0x7F));
  // Updated after text is worked out, as text depends on the byte before. Of two zero bytes in a
  // row the second is the scan code, so the flag drops and the third byte counts as a fresh key.
  after_zero_ = c == 0 && !after_zero_;
  return Key{Key::Kind::byte, c, text ? cp866_glyph(c) : U'\0'};
}

void VirtualConsole::putch(unsigned char c) {
  put(c, Stream::console);
}

void VirtualConsole::textcolor(int c) {
  screen_.textcolor(c);
}

int VirtualConsole::wherex() {
  return screen_.x();
}

int VirtualConsole::wherey() {
  return screen_.y();
}

void VirtualConsole::gotoxy(int x, int y) {
  screen_.gotoxy(x, y);
}

void VirtualConsole::delay(int ms) {
  delays_.push_back(ms);
}

void VirtualConsole::perror(const char* s, int err) {
  std::string report = s;
  report += ": ";
  report += std::strerror(err);
  report += '\n';
  stderr_ += report;
  // Drawn as standard output but not added to stdout_, so stdout_bytes() holds none of the report.
  for (const char c : report)
    put(static_cast<unsigned char>(c), Stream::standard_output);
}

void VirtualConsole::show_row(std::string_view cp866) {
  if (!has_row_) return;
  ++rows_shown_;
  // On a screen 80 wide 79 bytes are kept; shorter text is kept whole. The text is replaced, not
  // added to, and repeats are counted too.
  kept_row_ = cp866.substr(0, static_cast<std::size_t>(screen_.width() - 1));
}

int VirtualConsole::width() const {
  return screen_.width();
}

int VirtualConsole::height() const {
  return screen_.height();
}

Cell VirtualConsole::cell(int x, int y) const {
  return screen_.cell(x, y);
}

std::string VirtualConsole::row(int y) const {
  std::string text;
  for (int x = 1; x <= screen_.width(); ++x)
    text += static_cast<char>(screen_.cell(x, y).ch);
  // In a row of blanks the search gives npos, and npos + 1 wraps to 0, so the whole text is
  // erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

Attr VirtualConsole::attribute() const {
  return screen_.attribute();
}

const std::vector<int>& VirtualConsole::delays() const {
  return delays_;
}

const std::string& VirtualConsole::stdout_bytes() const {
  return stdout_;
}

const std::string& VirtualConsole::stderr_bytes() const {
  return stderr_;
}

int VirtualConsole::bells() const {
  return bells_;
}

void VirtualConsole::write_console(std::span<const unsigned char> bytes) {
  for (const unsigned char c : bytes)
    put(c, Stream::console);
}

// The raw bytes are stored before drawing, controls included, whatever the screen makes of them.
void VirtualConsole::write_stdout(std::span<const unsigned char> bytes) {
  stdout_.append(bytes.begin(), bytes.end());
  for (const unsigned char c : bytes)
    put(c, Stream::standard_output);
}

void VirtualConsole::put(unsigned char c, Stream stream) {
  if (screen_.put(c, stream).bell) ++bells_;
}

}  // namespace sc
