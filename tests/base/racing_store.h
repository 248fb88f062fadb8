#pragma once
// A file store that lets another copy save at the worst moments for one change: before its
// check of the lock (a reader that takes the store over inside its change), or after it
// (another writer that took the name after the lock file was deleted saves first).
#include <functional>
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
