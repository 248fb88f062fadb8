// The Windows side of base/os.h. Plain Win32; paths go to the system as UTF-16.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <system_error>

#include "base/os.h"

namespace base::os {
namespace {

std::wstring wide(const std::string &s) {
  if (s.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  if (n <= 0) return {};
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
  return out;
}

void setError(std::string *error, DWORD err) {
  if (error) *error = std::error_code(static_cast<int>(err), std::system_category()).message();
}

HANDLE asHandle(intptr_t h) { return reinterpret_cast<HANDLE>(h); }

}  // namespace

FileLock::Result FileLock::acquire(const std::string &path, std::string *error) {
  release();
  // Shared for reading and writing: only the byte-range lock below excludes.
  HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    setError(error, GetLastError());
    return Result::failed;
  }
  OVERLAPPED at{};
  if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    const DWORD err = GetLastError();
    CloseHandle(h);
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
  HANDLE h = CreateFileW(wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const bool ok = identity(h, &named);
  CloseHandle(h);
  return ok && held.dwVolumeSerialNumber == named.dwVolumeSerialNumber &&
         held.nFileIndexHigh == named.nFileIndexHigh && held.nFileIndexLow == named.nFileIndexLow;
}

void FileLock::release() {
  if (handle_ == kNone) return;
  CloseHandle(asHandle(handle_));  // closing drops the lock
  handle_ = kNone;
}

bool writeSynced(const std::string &path, std::string_view data, std::string *error, unsigned) {
  HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    setError(error, GetLastError());
    return false;
  }
  size_t done = 0;
  while (done < data.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(data.size() - done, 1u << 30));
    DWORD n = 0;
    if (!WriteFile(h, data.data() + done, chunk, &n, nullptr) || n == 0) {
      setError(error, GetLastError());
      CloseHandle(h);
      return false;
    }
    done += n;
  }
  if (!FlushFileBuffers(h)) {
    setError(error, GetLastError());
    CloseHandle(h);
    return false;
  }
  CloseHandle(h);
  return true;
}

std::optional<unsigned> fileMode(const std::string &) { return std::nullopt; }

bool replaceFile(const std::string &source, const std::string &target, std::string *error) {
  // Written through: the rename is on the disk when the call returns.
  if (MoveFileExW(wide(source).c_str(), wide(target).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return true;
  setError(error, GetLastError());
  return false;
}

void syncFolder(const std::string &) {}

int64_t processId() { return static_cast<int64_t>(GetCurrentProcessId()); }

bool processRunning(int64_t pid) {
  if (pid <= 0 || pid > static_cast<int64_t>(MAXDWORD)) return false;
  HANDLE h = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (!h) return GetLastError() == ERROR_ACCESS_DENIED;  // it runs, under another user
  const bool running = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
  CloseHandle(h);
  return running;
}

void allowForegroundHandover() { AllowSetForegroundWindow(ASFW_ANY); }

}  // namespace base::os
