#pragma once
// Results of headless runs and model computations, kept while the student retries.
// Each result type has its own memo. A key holds every input in full (the whole program
// text, never a hash of it), so two programs never share a result. At most kMemoCap
// entries are kept per memo, the least recently used one dropped first; runs are
// deterministic, so a dropped result is computed again the same way.
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace practicum {

inline constexpr size_t kMemoCap = 64;

template <class T>
class Memo {
 public:
  using Ptr = std::shared_ptr<const T>;

  // The value under the key; computed once when missing. A compute that throws leaves
  // nothing behind.
  template <class F>
  Ptr get(const std::string &key, F &&compute) {
    if (auto it = index_.find(key); it != index_.end()) {
      order_.splice(order_.begin(), order_, it->second);
      ++hits_;
      return it->second->second;
    }
    Ptr v = std::make_shared<const T>(compute());
    order_.emplace_front(key, v);
    index_[key] = order_.begin();
    ++computed_;
    while (order_.size() > kMemoCap) {
      index_.erase(order_.back().first);
      order_.pop_back();
    }
    return v;
  }
  bool contains(const std::string &key) const { return index_.count(key) > 0; }
  size_t size() const { return order_.size(); }
  size_t computed() const { return computed_; }
  size_t hits() const { return hits_; }
  void clear() {
    index_.clear();
    order_.clear();
  }
  // Entries, most recently used first.
  const std::list<std::pair<std::string, Ptr>> &entries() const { return order_; }

 private:
  std::list<std::pair<std::string, Ptr>> order_;
  std::unordered_map<std::string, typename std::list<std::pair<std::string, Ptr>>::iterator> index_;
  size_t computed_ = 0, hits_ = 0;
};

// Every memo of the process, to empty them all (benchmarks measure first checks).
inline std::vector<std::function<void()>> &memoClearers() {
  static std::vector<std::function<void()>> v;
  return v;
}
inline void clearMemos() {
  for (auto &c : memoClearers()) c();
}

// The process's memo of one result type.
template <class T>
Memo<T> &memo() {
  static Memo<T> m;
  static const bool registered = [] {
    memoClearers().push_back([] { m.clear(); });
    return true;
  }();
  (void)registered;
  return m;
}

template <class T, class F>
std::shared_ptr<const T> cached(const std::string &key, F &&compute) {
  return memo<T>().get(key, std::forward<F>(compute));
}

}  // namespace practicum
