#include "practicum/progress.h"

#include <algorithm>
#include <functional>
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
    const size_t before = solved_.size();
    for (const std::string &id : stored) add(id);
    // Ids solved here before the load and not in the store stand in the set before the
    // stored ones were added: the set grew by fewer than the stored ids it took.
    std::unordered_set<std::string_view> inStore;
    if (before > 0) inStore.insert(stored.begin(), stored.end());
    const bool earlier = std::any_of(solved_.begin(), solved_.begin() + static_cast<std::ptrdiff_t>(before),
                                     [&](const std::string &id) { return !inStore.count(id); });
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
  // The stored ids are taken in, and looked through for this one, in one pass.
  bool changed = false, stored = false;
  if (prefs_) {
    prefs_->refresh();
    for (const std::string &s : storedIds(*prefs_)) {
      changed = add(s) || changed;
      stored = stored || s == id;
    }
  }
  const bool fresh = add(id);
  // Written also when the id was solved here while the store was not writable.
  if (prefs_ && !stored) changed = write() || changed;
  if (changed || fresh) notify();
}

void PracticumProgress::sync() {
  bool added = takeInStored();
  // A solve shown while this window only read the store is written once it writes.
  if (unsaved() > 0) added = write() || added;
  if (added) notify();
}

int PracticumProgress::unsaved() const {
  if (!prefs_) return 0;
  const std::vector<std::string> stored = storedIds(*prefs_);
  const std::unordered_set<std::string_view> in(stored.begin(), stored.end());
  int n = 0;
  for (const std::string &id : solved_) n += in.count(id) ? 0 : 1;
  return n;
}

// More new ids than this are sorted in with the whole list, not put into place one by one.
constexpr size_t kFewNew = 64;

bool PracticumProgress::write() {
  if (!prefs_) return false;
  // What this copy solved joins what the store holds at the save's turn, so that an id
  // another copy stored meanwhile is kept. The change may be made more than once: it leaves
  // the ids here alone.
  prefs_->update(kSolvedKey, [this](const nlohmann::json *now) {
    std::vector<std::string> all;
    if (now && now->is_array()) {
      all.reserve(now->size() + 1);
      for (const auto &e : *now)
        if (e.is_string()) all.push_back(e.get<std::string>());
    }
    // The stored list is sorted already (the store writes it so): the few ids new to it go
    // into their places. Any other list, or many new ids, are sorted whole.
    std::vector<const std::string *> fresh;
    const bool sorted = std::adjacent_find(all.begin(), all.end(), std::greater_equal<>()) == all.end();
    if (sorted)
      for (const std::string &id : solved_)
        if (!std::binary_search(all.begin(), all.end(), id) && fresh.size() <= kFewNew) fresh.push_back(&id);
    if (sorted && fresh.size() <= kFewNew) {
      for (const std::string *id : fresh) all.insert(std::lower_bound(all.begin(), all.end(), *id), *id);
    } else {
      all.insert(all.end(), solved_.begin(), solved_.end());
      std::sort(all.begin(), all.end());
      all.erase(std::unique(all.begin(), all.end()), all.end());
    }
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
