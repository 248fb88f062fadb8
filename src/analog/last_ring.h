#pragma once
// A bench's probe rings by id, with the one read last kept at hand: the scope reads one
// ring thousands of times a frame.
#include <map>
#include <vector>

namespace sandbox {

class LastRing {
 public:
  const std::vector<double> *find(const std::map<int, std::vector<double>> &rings, int id) const {
    if (id != id_) {
      auto it = rings.find(id);
      ring_ = it == rings.end() ? nullptr : &it->second;
      id_ = id;
    }
    return ring_;
  }
  // After the rings were rebuilt.
  void forget() { id_ = kNone; }

 private:
  static constexpr int kNone = -1;
  mutable int id_ = kNone;
  mutable const std::vector<double> *ring_ = nullptr;
};

}  // namespace sandbox
