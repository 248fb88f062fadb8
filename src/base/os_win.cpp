// The Windows side of base/os.h. Plain Win32; paths go to the system as UTF-16.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <utility>
#include <system_error>

#include "base/os.h"

namespace base::os {
namespace {

std::wstring wide(const std::string &s) {
  // MultiByteToWideChar treats a length of 0 as an error, so empty text is answered here.
  if (s.empty()) return {};
  // The first call only measures and the second converts. The length is passed explicitly, so no
  // terminator is counted: the two UTF-8 bytes of "é" give n = 1.
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  if (n <= 0) return {};
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
  return out;
}

// Win32 codes belong to the system category; the generic one would read them as errno values and
// give the wrong message.
void setError(std::string *error, DWORD err) {
  if (error) *error = std::error_code(static_cast<int>(err), std::system_category()).message();
}

// Handles are kept as intptr_t so that the header needs no windows.h. INVALID_HANDLE_VALUE is -1,
// the same value as kNone.
HANDLE asHandle(intptr_t h) { return reinterpret_cast<HANDLE>(h); }

}  // namespace

FileLock::Result FileLock::acquire(const std::string &path, std::string *error) {
  release();
  // Shared for reading and writing: only the byte-range lock below excludes. Not shared for
  // deleting, so that nobody can delete or rename the file while it is held and let a second
  // writer make a new one.
  HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    // Read before the attribute query below, which can replace the last error.
    const DWORD err = GetLastError();
    setError(error, err);
    const DWORD attrs = GetFileAttributesW(wide(path).c_str());
    const bool there = attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY);
    return there && err == ERROR_ACCESS_DENIED ? Result::denied : Result::failed;
  }
  // Offset 0, and one byte to lock. Windows allows a lock past the end of a file, so the lock file
  // may stay empty.
  OVERLAPPED at{};
  if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    const DWORD err = GetLastError();
    CloseHandle(h);
    // Another holder is an ordinary answer here, so error stays untouched.
    if (err == ERROR_LOCK_VIOLATION || err == ERROR_IO_PENDING) return Result::busy;
    setError(error, err);
    return Result::failed;
  }
  handle_ = reinterpret_cast<intptr_t>(h);
  return Result::locked;
}

namespace {

// The volume and index that name a file, as the system gives them for an open handle.
bool identity(HANDLE h, BY_HANDLE_FILE_INFORMATION *info) { return GetFileInformationByHandle(h, info) != 0; }

}  // namespace

bool FileLock::stillAt(const std::string &path) const {
  if (handle_ == kNone) return false;
  BY_HANDLE_FILE_INFORMATION held{}, named{};
  if (!identity(asHandle(handle_), &held)) return false;
  // Access 0 asks for the file's attributes only, which is enough to get its identity, and
  // OPEN_EXISTING keeps the check from making a file at a name that is gone.
  HANDLE h = CreateFileW(wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const bool ok = identity(h, &named);
  CloseHandle(h);
  // The index comes in two halves and is unique only within its volume, so all three numbers must
  // match.
  return ok && held.dwVolumeSerialNumber == named.dwVolumeSerialNumber &&
         held.nFileIndexHigh == named.nFileIndexHigh && held.nFileIndexLow == named.nFileIndexLow;
}

void FileLock::release() {
  if (handle_ == kNone) return;
  CloseHandle(asHandle(handle_));  // closing drops the lock
  handle_ = kNone;
}

bool writeSynced(const std::string &path, std::string_view data, std::string *error, unsigned) {
  // Share mode 0 keeps everyone else from opening the half-written file. It also makes this call
  // fail while another handle to the file has read or write access.
  HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    setError(error, GetLastError());
    return false;
  }
  size_t done = 0;
  while (done < data.size()) {
    // WriteFile takes a 32-bit length, so large data goes out in pieces of at most 1 GiB: 2.5 GiB
    // takes three writes when each is complete.
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(data.size() - done, 1u << 30));
    DWORD n = 0;
    // A write that succeeds with 0 bytes also counts as a failure, since the loop would never end
    // otherwise.
    if (!WriteFile(h, data.data() + done, chunk, &n, nullptr) || n == 0) {
      setError(error, GetLastError());
      CloseHandle(h);
      return false;
    }
    done += n;
  }
  // WriteFile may leave the data in the system's cache; only this flush makes a true result mean
  // that it is on the disk.
  if (!FlushFileBuffers(h)) {
    setError(error, GetLastError());
    CloseHandle(h);
    return false;
  }
  CloseHandle(h);
  return true;
}

std::optional<unsigned> fileMode(const std::string &) { return std::nullopt; }

// Copying is not among the flags, so a move to another volume fails instead of turning into a copy
// that can be seen half done.
bool replaceFile(const std::string &source, const std::string &target, std::string *error) {
  // Written through: the rename is on the disk when the call returns.
  if (MoveFileExW(wide(source).c_str(), wide(target).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return true;
  setError(error, GetLastError());
  return false;
}

namespace {

// Shares reading, writing and deleting, so the open does not fail merely because another handle to
// the file can write to it or delete it. The caller closes the handle.
HANDLE openForReading(const std::string &path) {
  return CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

uint64_t indexOf(const BY_HANDLE_FILE_INFORMATION &info) {
  // Widened before the shift, because shifting a 32-bit value by 32 is undefined. High 1 and low 2
  // give 4294967298.
  return (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
}

}  // namespace

// No handle is kept: one would stand in the way of the next save's rename.
FileVersion &FileVersion::operator=(FileVersion &&other) noexcept {
  if (this != &other) {
    // The moved-from version becomes empty. Its volume and index stay behind, but they count only
    // while present_ is set.
    present_ = std::exchange(other.present_, false);
    volume_ = other.volume_;
    index_ = other.index_;
  }
  return *this;
}

// There is nothing to close: handle_ keeps its initial -1 on this side, and clearing the flag
// alone makes the version empty.
void FileVersion::release() { present_ = false; }

FileVersion FileVersion::at(const std::string &path) {
  FileVersion v;
  HANDLE h = openForReading(path);
  if (h == INVALID_HANDLE_VALUE) return v;
  BY_HANDLE_FILE_INFORMATION info{};
  // A file that opens but cannot be identified gives an empty version, as a failed open does.
  if (identity(h, &info)) {
    v.present_ = true;
    v.volume_ = info.dwVolumeSerialNumber;
    v.index_ = indexOf(info);
  }
  CloseHandle(h);
  return v;
}

bool FileVersion::isAt(const std::string &path) const {
  HANDLE h = openForReading(path);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD err = GetLastError();
    // A missing folder counts as no file too. Other failures, such as a sharing violation, answer
    // false even for an empty version, because something may be at the name.
    return !present_ && (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND);
  }
  BY_HANDLE_FILE_INFORMATION info{};
  const bool ok = identity(h, &info);
  CloseHandle(h);
  return ok && present_ && info.dwVolumeSerialNumber == volume_ && indexOf(info) == index_;
}

ReadResult readWhole(const std::string &path, std::string *text, FileVersion *version, std::string *error) {
  HANDLE h = openForReading(path);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD err = GetLastError();
    if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) return ReadResult::missing;
    setError(error, err);
    return ReadResult::failed;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  // Asked of the handle that is read below, so a file put in the name's place meanwhile cannot
  // lend its identity to this text.
  if (!identity(h, &info)) {
    setError(error, GetLastError());
    CloseHandle(h);
    return ReadResult::failed;
  }
  std::string out;
  char buf[65536];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(h, buf, sizeof buf, &n, nullptr)) {
      setError(error, GetLastError());
      CloseHandle(h);
      return ReadResult::failed;
    }
    // A successful read of 0 bytes marks the end of the file.
    if (n == 0) break;
    out.append(buf, n);
  }
  CloseHandle(h);
  // Both outputs are set only after the whole read succeeded; a failure leaves the caller's text
  // and version as they were.
  if (text) *text = std::move(out);
  if (version) {
    version->present_ = true;
    version->volume_ = info.dwVolumeSerialNumber;
    version->index_ = indexOf(info);
  }
  return ReadResult::read;
}

// Directories take no byte-range locks. None is needed: the lock file cannot be deleted
// while it is held, so two stores never both write.
FolderLock::Result FolderLock::take(const std::string &, int) { return Result::unavailable; }
void FolderLock::release() {}

bool canRead(const std::string &path, std::string *error) {
  HANDLE h = openForReading(path);
  // A file that another program opened without sharing fails here too, although the user may have
  // the right to read it.
  if (h == INVALID_HANDLE_VALUE) {
    setError(error, GetLastError());
    return false;
  }
  CloseHandle(h);
  return true;
}

bool makeFolders(const std::string &path, std::string *error) {
  if (path.empty()) return true;
  const std::wstring w = wide(path);
  const DWORD attrs = GetFileAttributesW(w.c_str());
  if (attrs != INVALID_FILE_ATTRIBUTES) {
    if (attrs & FILE_ATTRIBUTE_DIRECTORY) return true;
    setError(error, ERROR_DIRECTORY);
    return false;
  }
  // Both separators count, and trailing ones are skipped first. "C:\data\app" recurses to
  // "C:\data", whose own parent "C:" is then left out by the drive test below.
  const size_t cut = path.find_last_not_of("/\\");
  const size_t slash = cut == std::string::npos ? std::string::npos : path.find_last_of("/\\", cut);
  // A drive root ("C:") is never made.
  if (slash != std::string::npos && slash > 0 && !(slash == 2 && path[1] == ':') &&
      !makeFolders(path.substr(0, slash), error))
    return false;
  // The user's profile folders are private already; the new folder inherits that.
  if (!CreateDirectoryW(w.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
    setError(error, GetLastError());
    return false;
  }
  return true;
}

// Nothing is left to wait for, as replaceFile already asks for a write-through move.
void syncFolder(const std::string &) {}

int64_t processId() { return static_cast<int64_t>(GetCurrentProcessId()); }

bool processRunning(int64_t pid) {
  // A larger id would be cut to 32 bits by the cast below and could name another process.
  if (pid <= 0 || pid > static_cast<int64_t>(MAXDWORD)) return false;
  HANDLE h = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (!h) return GetLastError() == ERROR_ACCESS_DENIED;  // it runs, under another user
  // Opening the process is not proof that it runs: its object outlives it while someone holds a
  // handle. The object is signalled at exit, so a wait of 0 that times out means it still runs.
  // The wait needs the SYNCHRONIZE right.
  const bool running = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
  CloseHandle(h);
  return running;
}

// Any process may take the foreground, so the running copy's id is not needed. The result is
// ignored: if the system refuses, the handover goes on without it.
void allowForegroundHandover() { AllowSetForegroundWindow(ASFW_ANY); }

}  // namespace base::os
