#pragma once
// A file store that lets another copy save at the worst moments for one change: before its
// check of the lock (a reader that takes the store over inside its change), or after it
// (another writer that took the name after the lock file was deleted saves first).
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "base/prefs.h"

class RacingStore : public base::FilePrefStore {
 public:
  using FilePrefStore::FilePrefStore;
  // Each runs once, when the next change of this store begins.
  std::function<void()> beforeCheck, afterCheck;
  void beforeWrite() override {
    if (auto m = std::exchange(beforeCheck, nullptr)) m();
    FilePrefStore::beforeWrite();
    if (auto m = std::exchange(afterCheck, nullptr)) m();
  }
};

// A store whose save takes its turn on the folder as a test models it: on a system without
// folder locks, or without waiting for another copy's save; and whose next save lets another
// copy save just before its rename, as during a slow save (a slow disk, a stopped process).
class TurnStore : public base::FilePrefStore {
 public:
  using FilePrefStore::FilePrefStore;
  bool folderLocks = true;
  std::optional<int> waitMs;  // the store's own wait when none
  std::function<void()> duringSave;  // runs once

 protected:
  base::os::FolderLock::Result takeTurn(base::os::FolderLock &turn, const std::string &folder, int wait) override {
    return folderLocks ? turn.take(folder, waitMs.value_or(wait)) : base::os::FolderLock::Result::unavailable;
  }
  void beforeRename() override {
    if (auto m = std::exchange(duringSave, nullptr)) m();
  }
};
