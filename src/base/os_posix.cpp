// The POSIX side of base/os.h.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <utility>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <system_error>
#include <unistd.h>

#include "base/os.h"

namespace base::os {
namespace {

std::string reason(int err) { return std::error_code(err, std::generic_category()).message(); }

// The code arrives by value, so later calls that change errno cannot alter the reported reason. A
// null error discards it.
void setError(std::string *error, int err) {
  if (error) *error = reason(err);
}

}  // namespace

FileLock::Result FileLock::acquire(const std::string &path, std::string *error) {
  release();
  // Not inherited by programs started from here (the browser), which would keep it.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    // Saved at once, because lstat below may overwrite errno before the result is chosen.
    const int err = errno;
    setError(error, err);
    struct stat st {};
    // lstat does not follow links, so a symbolic link at the name counts as failed, not denied.
    const bool there = ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    return there && (err == EACCES || err == EPERM) ? Result::denied : Result::failed;
  }
  // flock belongs to the open file, so a second store in this process is refused too.
  int rc;
  do rc = ::flock(fd, LOCK_EX | LOCK_NB);
  while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    const int err = errno;
    ::close(fd);
    // Busy is an ordinary answer and leaves error untouched.
    if (err == EWOULDBLOCK) return Result::busy;
    setError(error, err);
    return Result::failed;
  }
  // Stored only once the lock is taken, so held() never reports a file that was merely opened.
  handle_ = fd;
  return Result::locked;
}

bool FileLock::stillAt(const std::string &path) const {
  if (handle_ == kNone) return false;
  // Device and inode together name a file. The open descriptor keeps the held inode from being
  // reused, so equal numbers mean the same file even after the name was deleted and made again.
  struct stat held {}, named {};
  if (::fstat(static_cast<int>(handle_), &held) != 0) return false;
  if (::stat(path.c_str(), &named) != 0) return false;
  return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

void FileLock::release() {
  if (handle_ == kNone) return;
  ::close(static_cast<int>(handle_));  // closing drops the lock
  handle_ = kNone;
}

bool writeSynced(const std::string &path, std::string_view data, std::string *error, unsigned mode) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, static_cast<mode_t>(mode & 07777));
  if (fd < 0) {
    setError(error, errno);
    return false;
  }
  // Exactly these bits, whatever the umask: a replaced file keeps the mode it had.
  if (::fchmod(fd, static_cast<mode_t>(mode & 07777)) != 0) {
    setError(error, errno);
    ::close(fd);
    return false;
  }
  size_t done = 0;
  // write may take only part of the data, so each round continues from done. A signal before any
  // byte was written just repeats the round.
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that takes nothing without an error would loop for ever, so it is reported as an
      // I/O error. The reason is read before close can change errno.
      setError(error, n < 0 ? errno : EIO);
      ::close(fd);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  int rc;
  do rc = ::fsync(fd);
  while (rc != 0 && errno == EINTR);
  // The descriptor is closed whatever fsync said, and the fsync error wins over one from close. An
  // interrupted close is not counted as a failure, since the data was synced already.
  const int syncErr = rc != 0 ? errno : 0;
  if (::close(fd) != 0 && syncErr == 0 && errno != EINTR) {
    setError(error, errno);
    return false;
  }
  if (syncErr != 0) {
    setError(error, syncErr);
    return false;
  }
  return true;
}

std::optional<unsigned> fileMode(const std::string &path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  // The mask drops the file-type bits, so the value can be handed to writeSynced as its mode.
  return static_cast<unsigned>(st.st_mode & 07777);
}

// rename swaps the name atomically: a reader opens either the old file or the new one. The swap
// may not survive a power loss until syncFolder has run on the folder.
bool replaceFile(const std::string &source, const std::string &target, std::string *error) {
  if (std::rename(source.c_str(), target.c_str()) == 0) return true;
  setError(error, errno);
  return false;
}

FileVersion &FileVersion::operator=(FileVersion &&other) noexcept {
  if (this != &other) {
    // Closes the descriptor held so far, which would leak otherwise. The exchange below leaves
    // other empty, so its destructor does not close the descriptor that moved here.
    release();
    handle_ = std::exchange(other.handle_, -1);
    present_ = std::exchange(other.present_, false);
    volume_ = other.volume_;
    index_ = other.index_;
  }
  return *this;
}

void FileVersion::release() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
  handle_ = -1;
  present_ = false;
}

FileVersion FileVersion::at(const std::string &path) {
  FileVersion v;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // Every failed open gives an empty version, an unreadable file included. isAt tells the two
  // apart: it accepts an empty version only when the name is missing.
  if (fd < 0) return v;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return v;
  }
  v.handle_ = fd;  // held open, so that the identity stays this file's
  v.present_ = true;
  v.volume_ = static_cast<uint64_t>(st.st_dev);
  v.index_ = static_cast<uint64_t>(st.st_ino);
  return v;
}

bool FileVersion::isAt(const std::string &path) const {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return !present_ && errno == ENOENT;
  return present_ && static_cast<uint64_t>(st.st_dev) == volume_ && static_cast<uint64_t>(st.st_ino) == index_;
}

ReadResult readWhole(const std::string &path, std::string *text, FileVersion *version, std::string *error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    if (err == ENOENT) return ReadResult::missing;
    setError(error, err);
    return ReadResult::failed;
  }
  struct stat st {};
  // Taken from the descriptor that is read below, not from the path, which may name another file
  // by then.
  if (::fstat(fd, &st) != 0) {
    setError(error, errno);
    ::close(fd);
    return ReadResult::failed;
  }
  std::string out;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      setError(error, errno);
      ::close(fd);
      return ReadResult::failed;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  // Assigned only after the read reached the end, so a failure leaves the caller's text as it was.
  if (text) *text = std::move(out);
  if (version) {
    // The version takes over fd and closes it later; the descriptor it held before must be closed
    // first.
    version->release();
    version->handle_ = fd;
    version->present_ = true;
    version->volume_ = static_cast<uint64_t>(st.st_dev);
    version->index_ = static_cast<uint64_t>(st.st_ino);
  } else {
    ::close(fd);
  }
  return ReadResult::read;
}

FolderLock::Result FolderLock::take(const std::string &folder, int waitMs) {
  release();
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Result::unavailable;
  // Tried at once, then after naps that grow from 100 µs to 1 ms: a save usually ends within
  // a few milliseconds, while a long wait must not keep a core busy (a 2 s refusal costs about two
  // thousand tries, not twenty thousand). The wait is counted on a steady clock, since the
  // system stretches each nap under load and a count of tries would overrun the wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(waitMs, 0));
  long long nap = 100;
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      handle_ = fd;
      return Result::held;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) break;
    const auto now = std::chrono::steady_clock::now();
    // Checked after a failed try, so a wait of 0 or less still makes one attempt.
    if (now >= deadline) {
      ::close(fd);
      return Result::busy;
    }
    // The last nap is cut to the time left. With a 5 ms wait the naps are about 100, 200, 400 and
    // 800 µs, then 1 ms three times, then the remaining 500 µs and a final try.
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - now).count();
    ::usleep(static_cast<useconds_t>(std::min<long long>(nap, left)));
    nap = std::min<long long>(nap * 2, 1000);
  }
  ::close(fd);
  return Result::unavailable;
}

void FolderLock::release() {
  if (handle_ == -1) return;
  ::close(static_cast<int>(handle_));  // closing drops the lock
  handle_ = -1;
}

bool canRead(const std::string &path, std::string *error) {
  // O_NONBLOCK keeps the open from hanging on a named pipe that has no writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    setError(error, errno);
    return false;
  }
  ::close(fd);
  return true;
}

bool makeFolders(const std::string &path, std::string *error) {
  if (path.empty()) return true;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    setError(error, ENOTDIR);
    return false;
  }
  // Trailing slashes are skipped before the parent is cut off: "/home/x/" gives "/home", not
  // "/home/x". The recursion ends at a folder that exists, at the root, or at a relative name
  // without a slash.
  const size_t cut = path.find_last_not_of('/');
  const size_t slash = cut == std::string::npos ? std::string::npos : path.rfind('/', cut);
  if (slash != std::string::npos && slash > 0 && !makeFolders(path.substr(0, slash), error)) return false;
  // 0700 can only lose bits to the umask, never gain them.
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    setError(error, errno);
    return false;
  }
  return true;
}

void syncFolder(const std::string &dir) {
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Best effort: a failure here is not reported, and the rename stands either way.
  if (fd < 0) return;
  int rc;
  do rc = ::fsync(fd);
  while (rc != 0 && errno == EINTR);
  ::close(fd);
}

int64_t processId() { return static_cast<int64_t>(::getpid()); }

bool processRunning(int64_t pid) {
  // kill reads 0 and negative ids as process groups, so they are refused. The cast catches ids too
  // wide for pid_t: with 32 bits, 4294967297 would become 1 and ask about the wrong process.
  if (pid <= 0 || pid != static_cast<pid_t>(pid)) return false;
  // Signal 0 delivers nothing and only checks that the process exists and may be signalled.
  if (::kill(static_cast<pid_t>(pid), 0) == 0) return true;
  return errno == EPERM;  // it runs, under another user
}

void allowForegroundHandover() {}

}  // namespace base::os
