#pragma once
// Which tasks the student has solved, kept in the preference store across runs.
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/prefs.h"

namespace practicum {

inline constexpr std::string_view kSolvedKey = "sandbox.practicum.solved";

class PracticumProgress {
 public:
  // Reads the stored ids once; later calls do nothing. A store that is missing or not
  // open leaves the progress in memory. Ids solved before this are written now.
  void load(base::PrefStore *prefs);
  // Adds a solved id to the ids the store holds now (another running copy may have added
  // some since they were read) and stores the union; notifies when anything is new.
  void mark(const std::string &id);
  // Takes in the ids the store holds now (after the window took the store over from another
  // copy, say), and stores the ids solved here that it lacks (solved while this window only
  // read the store); notifies when any is new.
  void sync();
  // Ids solved here that the store does not hold yet.
  int unsaved() const;
  bool isSolved(std::string_view id) const;
  // Tasks of the catalogue that are solved.
  int count() const;
  bool loaded() const { return loaded_; }
  // The store the ids were read from; none before load.
  const base::PrefStore *store() const { return prefs_; }
  const std::vector<std::string> &solved() const { return solved_; }

  // Forgets the store and every solved id, so that the next load reads again. For tests,
  // whose stores do not live as long as the process.
  void clear() {
    solved_.clear();
    index_.clear();
    prefs_ = nullptr;
    loaded_ = false;
  }

  using Listener = std::function<void()>;
  int listen(Listener l);
  void unlisten(int id);

 private:
  void notify();
  // Adds an id; true when it is new.
  bool add(const std::string &id);
  // Stores the union of these ids and the stored ones, made at the save's turn; true when
  // the store held ids new here (taken in).
  bool write();
  // Re-reads the store and adds the ids it holds; true when any was new here.
  bool takeInStored();
  std::vector<std::string> solved_;  // in insertion order
  // The same ids, looked up in constant time: a planted file may list a million.
  std::unordered_set<std::string> index_;
  base::PrefStore *prefs_ = nullptr;
  bool loaded_ = false;
  std::map<int, Listener> listeners_;
  int nextId_ = 1;
};

// The one instance of the process.
PracticumProgress &practicumProgress();

}  // namespace practicum
