#include "practicum/progress.h"

#include <algorithm>

#include "practicum/task.h"

namespace practicum {

void PracticumProgress::load(base::PrefStore *prefs) {
  if (loaded_) return;
  loaded_ = true;
  if (prefs && prefs->isOpen()) {
    prefs_ = prefs;
    const std::vector<std::string> stored = prefs->getStringList(kSolvedKey).value_or(std::vector<std::string>{});
    const bool earlier = std::any_of(solved_.begin(), solved_.end(), [&](const std::string &id) {
      return std::find(stored.begin(), stored.end(), id) == stored.end();
    });
    for (const std::string &id : stored)
      if (!isSolved(id)) solved_.push_back(id);
    // A task solved before the store was read is not lost.
    if (earlier) write();
  }
  notify();
}

bool PracticumProgress::takeInStored() {
  if (!prefs_) return false;
  prefs_->refresh();
  bool added = false;
  for (const std::string &id : prefs_->getStringList(kSolvedKey).value_or(std::vector<std::string>{}))
    if (!isSolved(id)) {
      solved_.push_back(id);
      added = true;
    }
  return added;
}

void PracticumProgress::mark(const std::string &id) {
  bool changed = takeInStored();
  const bool fresh = !isSolved(id);
  if (fresh) solved_.push_back(id);
  // Written also when the id was solved here while the store was not writable.
  if (prefs_) {
    const std::vector<std::string> stored = prefs_->getStringList(kSolvedKey).value_or(std::vector<std::string>{});
    if (std::find(stored.begin(), stored.end(), id) == stored.end()) changed = write() || changed;
  }
  if (changed || fresh) notify();
}

void PracticumProgress::sync() {
  if (takeInStored()) notify();
}

bool PracticumProgress::write() {
  if (!prefs_) return false;
  // What this copy solved joins what the store holds at the save's turn, so that an id
  // another copy stored meanwhile is kept.
  bool added = false;
  prefs_->update(kSolvedKey, [&](const nlohmann::json *now) {
    if (now && now->is_array())
      for (const auto &e : *now)
        if (e.is_string() && !isSolved(e.get<std::string>())) {
          solved_.push_back(e.get<std::string>());
          added = true;
        }
    std::vector<std::string> sorted = solved_;
    std::sort(sorted.begin(), sorted.end());
    return std::optional<nlohmann::json>(sorted);
  });
  return added;
}

bool PracticumProgress::isSolved(std::string_view id) const {
  return std::find(solved_.begin(), solved_.end(), id) != solved_.end();
}

int PracticumProgress::count() const {
  int k = 0;
  for (const PracticumTask &t : practicumTasks())
    if (isSolved(t.id)) ++k;
  return k;
}

int PracticumProgress::listen(Listener l) {
  const int id = nextId_++;
  listeners_[id] = std::move(l);
  return id;
}

void PracticumProgress::unlisten(int id) { listeners_.erase(id); }

void PracticumProgress::notify() {
  // A listener may unlisten itself or others while it runs.
  std::vector<int> ids;
  for (const auto &[id, l] : listeners_) ids.push_back(id);
  for (int id : ids)
    if (auto it = listeners_.find(id); it != listeners_.end()) {
      Listener l = it->second;
      l();
    }
}

PracticumProgress &practicumProgress() {
  static PracticumProgress p;
  return p;
}

}  // namespace practicum
