#pragma once
// The trainer's question bank ("trainer.json") and its Leitner boxes, kept in the
// preference "trainer.boxes" as a compact JSON object of item id → box 1..5.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/prefs.h"
#include "base/random.h"
#include "content/assets.h"
#include "content/result.h"

namespace content {

struct TrainerItem {
  std::string id;
  std::string sec;  // section id
  std::string q;
  std::string a;  // for "order": the steps in order joined by "\n"
  std::vector<std::string> opts;
  std::string why;
  bool isTerm = false;
  std::string code;
  bool arm = false;
  std::string kind;  // "term", "code", "pit", "rterm", "reg", "calc", "fact", "order", "bug" or ""
  std::string ask;
};

struct TrainerData {
  std::vector<TrainerItem> terms, questions, code, pitfalls, rterms, regs, calc, facts, order, frames, bugs;

  // Read once per process (per asset folder) and kept; a failure is not kept.
  static Result<std::shared_ptr<const TrainerData>> load(const AssetReader &assets);
  static Result<TrainerData> fromJson(const nlohmann::ordered_json &root);
  static Result<TrainerData> parse(std::string_view json);

  // questions, terms, rterms, pitfalls, regs, calc, code, facts, order, frames, bugs.
  std::vector<const TrainerItem *> all() const;
};

class Leitner {
 public:
  static constexpr const char *kPrefKey = "trainer.boxes";

  // Reads the boxes afresh; a stored value that is not a JSON object of integers fails.
  static Result<Leitner> open(base::PrefStore &prefs);

  // 0 for an item never answered.
  int box(std::string_view id) const;
  // Wrong: box 1; right: the box after max(box, 1), at most 5, applied to the boxes the
  // store holds when the answer is saved (which memory then shows); the box changes in
  // memory even when the write fails (reported by false).
  bool answer(std::string_view id, bool right);
  // Items in box 4 or 5.
  int learned(const std::vector<const TrainerItem *> &items) const;
  // Up to 10 items: box 1, then new, then boxes 2..5; ties in random order.
  std::vector<const TrainerItem *> session(const std::vector<const TrainerItem *> &items, base::Random &rng) const;

  // Entries in insertion order.
  const std::vector<std::pair<std::string, int64_t>> &boxes() const { return boxes_; }
  // The compact JSON text that is stored.
  std::string toJson() const;

 private:
  using Boxes = std::vector<std::pair<std::string, int64_t>>;
  using Where = std::unordered_map<std::string, size_t>;
  // What an answer starts from: memory, or the boxes of another stored text (empty when
  // none is stored).
  struct Start {
    bool memory = true;
    Boxes boxes;
    Where where;
  };
  explicit Leitner(base::PrefStore &prefs) : prefs_(&prefs) {}
  Start startFrom(const nlohmann::json *stored) const;
  // Moves the item in start (memory itself when start is memory) and makes it memory; gives
  // the new box.
  int64_t moveAndTake(Start start, const std::string &id, bool right);
  base::PrefStore *prefs_;
  Boxes boxes_;
  Where where_;
  // The stored text that memory holds, when it is known: an answer that finds it unchanged
  // starts from memory instead of reading a million boxes again.
  std::shared_ptr<const std::string> text_;
};

}  // namespace content
