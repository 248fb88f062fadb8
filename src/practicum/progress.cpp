#include "practicum/progress.h"

#include <algorithm>
#include <optional>
#include <unordered_set>

#include "practicum/task.h"

namespace practicum {

namespace {

std::vector<std::string> storedIds(const base::PrefStore &prefs) {
  return prefs.getStringList(kSolvedKey).value_or(std::vector<std::string>{});
}

}  // namespace

bool PracticumProgress::add(const std::string &id) {
  if (!index_.insert(id).second) return false;
  solved_.push_back(id);
  return true;
}

void PracticumProgress::load(base::PrefStore *prefs) {
  if (loaded_) return;
  loaded_ = true;
  if (prefs && prefs->isOpen()) {
    prefs_ = prefs;
    const std::vector<std::string> stored = storedIds(*prefs);
    const std::unordered_set<std::string_view> inStore(stored.begin(), stored.end());
    const bool earlier = std::any_of(solved_.begin(), solved_.end(), [&](const std::string &id) { return !inStore.count(id); });
    for (const std::string &id : stored) add(id);
    // A task solved before the store was read is not lost.
    if (earlier) write();
  }
  notify();
}

bool PracticumProgress::takeInStored() {
  if (!prefs_) return false;
  prefs_->refresh();
  bool added = false;
  for (const std::string &id : storedIds(*prefs_)) added = add(id) || added;
  return added;
}

void PracticumProgress::mark(const std::string &id) {
  bool changed = takeInStored();
  const bool fresh = add(id);
  // Written also when the id was solved here while the store was not writable.
  if (prefs_) {
    const std::vector<std::string> stored = storedIds(*prefs_);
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
  // another copy stored meanwhile is kept. The change holds its own copy of the ids: the
  // store may make it more than once.
  prefs_->update(kSolvedKey, [ids = solved_](const nlohmann::json *now) {
    std::vector<std::string> all = ids;
    if (now && now->is_array())
      for (const auto &e : *now)
        if (e.is_string()) all.push_back(e.get<std::string>());
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    return std::optional<nlohmann::json>(std::move(all));
  });
  // The ids the save found stored join this copy's.
  bool added = false;
  for (const std::string &id : storedIds(*prefs_)) added = add(id) || added;
  return added;
}

bool PracticumProgress::isSolved(std::string_view id) const { return index_.count(std::string(id)) > 0; }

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
