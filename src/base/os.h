#pragma once
// What the preference store and the single running copy need of the operating system
// beyond std::filesystem: a lock held while a store is open, a write that is on the disk
// before it counts, whether the process that left a temporary file still runs, and the
// foreground handed to the running copy. A POSIX side (os_posix.cpp) and a Windows side
// (os_win.cpp); paths are UTF-8.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace base::os {

// An exclusive lock on a file of its own. The system drops it when the process ends, so
// a killed program never leaves its store locked.
class FileLock {
 public:
  enum class Result {
    locked,
    busy,
    denied,  // the file stands there, and this user may not open it (another user's, say)
    failed,
  };

  FileLock() = default;
  ~FileLock() { release(); }
  FileLock(const FileLock &) = delete;
  FileLock &operator=(const FileLock &) = delete;

  // Creates the file when it is missing and takes the lock without waiting: busy when
  // another holder has it (another process, or another lock in this one); denied or failed
  // when the file cannot be opened, made or locked, with the system's reason in error.
  Result acquire(const std::string &path, std::string *error);
  void release();
  bool held() const { return handle_ != kNone; }
  // Whether the file now at path is the one this lock holds: false once it was deleted
  // or replaced, when a new holder could take the name while this one still runs.
  bool stillAt(const std::string &path) const;

 private:
  static constexpr intptr_t kNone = -1;
  intptr_t handle_ = kNone;
};

// Only the owner may read or write: the store holds the student's code and progress.
inline constexpr unsigned kOwnerOnly = 0600;

// Writes data to path (made or emptied first) and waits until the system has it on the
// disk. The file gets exactly the permission bits mode (POSIX; Windows has none). False
// with the system's reason in error; a partial file may be left behind.
bool writeSynced(const std::string &path, std::string_view data, std::string *error, unsigned mode = kOwnerOnly);

// The permission bits of the file at path (links followed); none when it cannot be asked
// or the system has none.
std::optional<unsigned> fileMode(const std::string &path);

// Puts source in target's place in one step (both in one folder).
bool replaceFile(const std::string &source, const std::string &target, std::string *error);

enum class ReadResult { read, missing, failed };
class FileVersion;

// The file's whole text and the version read, from one open handle, so that the two belong
// together even while others replace the file.
ReadResult readWhole(const std::string &path, std::string *text, FileVersion *version, std::string *error);

// One saved version of a file, told from every other: every save puts a new file in the
// name's place, so a name that holds another version means someone else saved. On POSIX an
// open descriptor pins the version, so that the system cannot give its identity to a file
// made later; on Windows the file's index carries a sequence number that a reused record
// changes.
class FileVersion {
 public:
  FileVersion() = default;
  ~FileVersion() { release(); }
  FileVersion(FileVersion &&other) noexcept { *this = std::move(other); }
  FileVersion &operator=(FileVersion &&other) noexcept;
  FileVersion(const FileVersion &) = delete;
  FileVersion &operator=(const FileVersion &) = delete;

  // The version the name holds now; an empty one when there is no file.
  static FileVersion at(const std::string &path);
  bool empty() const { return !present_; }
  // Whether the name holds this version now; an empty version is at a name with no file.
  bool isAt(const std::string &path) const;
  void release();

 private:
  friend ReadResult readWhole(const std::string &, std::string *, FileVersion *, std::string *);
  intptr_t handle_ = -1;
  bool present_ = false;
  uint64_t volume_ = 0;
  uint64_t index_ = 0;
};

// Held while one save replaces a file, so that the saves of stores in several processes
// follow one another even where each believes it is the only writer (a lock file deleted
// under a running store).
class FolderLock {
 public:
  enum class Result {
    held,
    busy,         // another save still held it when the wait ended
    unavailable,  // the folder cannot be locked, or the system has no such locks
  };

  FolderLock() = default;
  ~FolderLock() { release(); }
  FolderLock(const FolderLock &) = delete;
  FolderLock &operator=(const FolderLock &) = delete;

  // Waits up to waitMs for the holder before it.
  Result take(const std::string &folder, int waitMs);
  void release();
  bool held() const { return handle_ != -1; }

 private:
  intptr_t handle_ = -1;
};

// Whether the file at path can be opened for reading; false with the system's reason.
bool canRead(const std::string &path, std::string *error);

// Makes the folder and every missing folder above it, each only for its owner whatever the
// umask: the folder holds the student's store. Folders that exist are left as they are.
bool makeFolders(const std::string &path, std::string *error);

// Waits until the folder's entries (a rename in it) are on the disk. Where the system has
// no such call the rename itself was written through.
void syncFolder(const std::string &dir);

int64_t processId();
// Whether a process with this id runs; one that cannot be asked counts as running.
bool processRunning(int64_t pid);

// Lets the process this one hands over to bring its window to the foreground; the
// system lets only the program the user just started do that.
void allowForegroundHandover();

}  // namespace base::os
