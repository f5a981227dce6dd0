/*
 * Keeps the whole text in memory and writes all of it at each save, to a temporary file renamed
 * over the target. open() loads the old contents, marks their length in kept_ and makes a trial
 * save; after that keep() turns each key into an append or a removal. Both of these hold signals
 * off while they run, so a handler can call save() between them.
 */
#include "checker/saved_text.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "checker/file_text.h"
#include "console/cp866.h"

namespace sc {

namespace {

// Signals blocked for the life of the object, so that a handler never sees the text half changed.
class BlockSignals {
 public:
  BlockSignals() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old_);
  }
  // Puts back the mask found on entry instead of unblocking everything; a signal that came
  // meanwhile is delivered then.
  ~BlockSignals() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  BlockSignals(const BlockSignals&) = delete;
  BlockSignals& operator=(const BlockSignals&) = delete;

 private:
  sigset_t old_;
};

// "a.txt" gives ".", "/a.txt" gives "/" and "/d/a.txt" gives "/d".
std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::optional<SavedText> SavedText::open(const std::string& path) {
  SavedText saved;
  saved.path_ = path;
  // For "d/a.txt" in process 42 this is "d/.a.txt.42.tmp". It shares the folder because rename()
  // cannot cross file systems, and the process number keeps two running programs apart.
  saved.temp_ = folder_of(path) + "/." + name_of(path) + "." + std::to_string(getpid()) + ".tmp";
  const int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (in >= 0) {
    struct stat st {};
    if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
      const int err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
      close(in);
      errno = err;
      return std::nullopt;
    }
    // The rename puts a new file in place of the old one, so save() needs these bits to create it
    // with; it leaves out the execute and special ones.
    saved.mode_ = static_cast<int>(st.st_mode & 07777);
    std::optional<std::string> text = read_whole(in);
    const int err = errno;
    close(in);
    if (!text) {
      errno = err;
      return std::nullopt;
    }
    saved.text_ = std::move(*text);
  } else if (errno != ENOENT) {
    return std::nullopt;
  }
  saved.kept_ = saved.text_.size();
  // The folder must take the temporary file and FILE must be replaceable: try it now, before
  // anything is typed.
  if (!saved.save()) return std::nullopt;
  return saved;
}

void SavedText::add(std::string_view utf8) {
  const BlockSignals block;
  text_.append(utf8);
}

void SavedText::backspace() {
  const BlockSignals block;
  if (text_.size() <= kept_) return;
  // For a final "я", bytes D1 8F, n starts at 8F, steps back to D1, and both bytes go.
  std::size_t n = text_.size() - 1;
  // Back to the first byte of the last character.
  while (n > kept_ && (static_cast<unsigned char>(text_[n]) & 0xC0) == 0x80)
    --n;
  text_.resize(n);
}

void SavedText::keep(const Key& key) {
  if (key.kind != Key::Kind::byte) return;
  if (key.byte == 8) {
    backspace();
  } else if (key.byte == 13 || key.byte == 10) {
    line_break();
  } else if (key.typed != 0) {
    std::string utf8;
    append_utf8(utf8, key.typed);
    add(utf8);
  }
}

bool SavedText::save() const {
  const int fd =
      ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode_ & 0666);
  if (fd < 0) return false;
  int err = 0;
  const char* p = text_.data();
  std::size_t left = text_.size();
  while (left > 0 && err == 0) {
    // May write less than asked: with 5000 bytes left and 4096 taken, the loop goes on with 904.
    // An interrupted call is tried again.
    const ssize_t n = write(fd, p, left);
    if (n > 0) {
      p += n;
      left -= static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      err = errno;
    }
  }
  // Synced before the rename, so that after a crash the name does not lead to contents that never
  // reached the disk.
  if (err == 0 && fsync(fd) != 0) err = errno;
  if (close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && rename(temp_.c_str(), path_.c_str()) != 0) err = errno;
  if (err == 0) return true;
  unlink(temp_.c_str());
  // Set last, since unlink() may change errno.
  errno = err;
  return false;
}

}  // namespace sc
