#include "content/trainer.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "content/json_read.h"

namespace content {

using namespace detail;

namespace {

// How one family's items are read.
struct Family {
  const char *key;
  std::vector<TrainerItem> TrainerData::*list;
  const char *kind;
  const char *qFrom;    // "" when the family has no question text
  const char *aFrom;
  const char *whyFrom;  // "" when none
  bool isTerm, hasCode, hasArm, hasAsk, required;
};

const Family kFamilies[] = {
    {"terms", &TrainerData::terms, "term", "en", "ru", "", true, false, false, false, true},
    {"questions", &TrainerData::questions, "", "q", "a", "src", false, false, false, false, true},
    {"code", &TrainerData::code, "code", "", "a", "why", false, true, true, false, false},
    {"pitfalls", &TrainerData::pitfalls, "pit", "sym", "a", "", false, false, false, false, false},
    {"rterms", &TrainerData::rterms, "rterm", "ru", "en", "", true, false, false, false, false},
    {"regs", &TrainerData::regs, "reg", "q", "a", "why", false, false, false, false, false},
    {"calc", &TrainerData::calc, "calc", "q", "a", "why", false, false, false, false, false},
    {"facts", &TrainerData::facts, "fact", "q", "a", "src", false, false, false, true, false},
    {"order", &TrainerData::order, "order", "q", "a", "why", false, false, false, false, false},
    {"frames", &TrainerData::frames, "calc", "q", "a", "why", false, false, false, false, false},
    {"bugs", &TrainerData::bugs, "bug", "", "a", "why", false, true, false, false, false},
};

TrainerItem readItem(const Json &o, const Family &f) {
  std::string ctx = std::string("trainer ") + f.key;
  requireObject(o, ctx);
  TrainerItem it;
  it.id = requiredText(o, "id", ctx);
  ctx += " " + it.id;
  it.sec = requiredText(o, "sec", ctx);
  if (*f.qFrom) it.q = requiredText(o, f.qFrom, ctx);
  it.a = requiredText(o, f.aFrom, ctx);
  if (!optList(o, "opts", ctx)) throw BadData(ctx + ": opts missing");
  it.opts = textList(o, "opts", ctx);
  if (*f.whyFrom) it.why = requiredText(o, f.whyFrom, ctx);
  it.isTerm = f.isTerm;
  if (f.hasCode) it.code = requiredText(o, "code", ctx);
  if (f.hasArm) {
    if (const Json *arm = field(o, "arm")) {
      if (!arm->is_boolean()) throw BadData(ctx + ".arm: expected a boolean");
      it.arm = arm->get<bool>();
    }
  }
  it.kind = f.kind;
  if (f.hasAsk) it.ask = requiredText(o, "ask", ctx);
  return it;
}

}  // namespace

Result<TrainerData> TrainerData::fromJson(const nlohmann::ordered_json &root) {
  try {
    requireObject(root, "trainer.json");
    TrainerData d;
    for (const auto &f : kFamilies) {
      const Json *list = optList(root, f.key, "trainer.json");
      if (!list) {
        if (f.required) throw BadData(std::string("trainer.json: \"") + f.key + "\" missing");
        continue;
      }
      auto &dst = d.*(f.list);
      dst.reserve(list->size());
      for (const auto &o : *list) dst.push_back(readItem(o, f));
    }
    return d;
  } catch (const std::exception &e) {
    return malformed("trainer.json", e);
  }
}

Result<TrainerData> TrainerData::parse(std::string_view json) {
  auto parsed = parseJson(json, "trainer.json");
  if (!parsed) return parsed.error();
  return fromJson(*parsed);
}

Result<std::shared_ptr<const TrainerData>> TrainerData::load(const AssetReader &assets) {
  static std::map<std::string, std::shared_ptr<const TrainerData>> cache;
  auto hit = cache.find(assets.root());
  if (hit != cache.end()) return hit->second;
  auto text = assets.read("trainer.json");
  if (!text) return text.error();
  auto data = parse(*text);
  if (!data) return data.error();
  auto shared = std::make_shared<const TrainerData>(std::move(*data));
  cache.emplace(assets.root(), shared);
  return shared;
}

std::vector<const TrainerItem *> TrainerData::all() const {
  std::vector<const TrainerItem *> out;
  for (auto *list : {&questions, &terms, &rterms, &pitfalls, &regs, &calc, &code, &facts, &order, &frames, &bugs})
    for (const auto &it : *list) out.push_back(&it);
  return out;
}

namespace {

using Boxes = std::vector<std::pair<std::string, int64_t>>;
using Where = std::unordered_map<std::string, size_t>;

// Reads a "trainer.boxes" text into its entries in one pass: an ordered JSON object looks
// every key up by a linear search, which a planted file of a million boxes makes take hours.
// A key given twice keeps its first place and its last box, as the ordered object does.
class BoxesReader : public nlohmann::json_sax<nlohmann::json> {
 public:
  enum class Fault { none, notObject, notInteger };
  Boxes out;
  Where at;
  Fault fault = Fault::none;

  bool null() override { return wrong(); }
  bool boolean(bool) override { return wrong(); }
  bool number_integer(number_integer_t v) override { return put(v); }
  bool number_unsigned(number_unsigned_t v) override {
    return v > static_cast<uint64_t>(INT64_MAX) ? wrong() : put(static_cast<int64_t>(v));
  }
  bool number_float(number_float_t, const string_t &) override { return wrong(); }
  bool string(string_t &) override { return wrong(); }
  bool binary(binary_t &) override { return wrong(); }
  bool start_object(std::size_t) override { return depth_++ == 0 || wrong(); }
  bool key(string_t &k) override {
    key_ = std::move(k);
    return true;
  }
  bool end_object() override {
    --depth_;
    return true;
  }
  bool start_array(std::size_t) override { return wrong(); }
  bool end_array() override { return wrong(); }
  bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) override { return false; }

 private:
  bool wrong() {
    fault = depth_ == 0 ? Fault::notObject : Fault::notInteger;
    return false;
  }
  bool put(int64_t box) {
    if (depth_ != 1) return wrong();
    const auto [it, fresh] = at.try_emplace(key_, out.size());
    if (fresh) out.emplace_back(key_, box);
    else out[it->second].second = box;
    return true;
  }
  int depth_ = 0;
  std::string key_;
};

struct Decoded {
  Boxes boxes;
  Where where;
};

// The boxes of a stored "trainer.boxes" text, in their order, with where each id stands; an
// error when it is not a JSON object of integers.
Result<Decoded> decodeBoxes(const std::string &text) {
  BoxesReader reader;
  // A stored entry takes some sixteen characters or more ("pit_0042":3,).
  reader.at.reserve(text.size() / 16);
  if (nlohmann::json::sax_parse(text, &reader)) return Decoded{std::move(reader.out), std::move(reader.at)};
  switch (reader.fault) {
    case BoxesReader::Fault::notObject:
      return Error{ErrorKind::malformed, "trainer.boxes: expected an object"};
    case BoxesReader::Fault::notInteger:
      return Error{ErrorKind::malformed, "trainer.boxes: expected integer boxes"};
    case BoxesReader::Fault::none:
      break;
  }
  return Error{ErrorKind::malformed, "trainer.boxes: not JSON"};
}

// The compact JSON text of the boxes, written in one pass in their order; with moved, that
// item's box is the one given (a new item last).
std::string encodeBoxes(const Boxes &boxes, const std::pair<std::string, int64_t> *moved = nullptr) {
  std::string out = "{";
  auto put = [&](const std::string &id, int64_t b) {
    if (out.size() > 1) out += ',';
    // Plain ids (all of the bank's) are written as they are; any other goes through the JSON
    // writer for its escapes.
    const bool plain = std::all_of(id.begin(), id.end(), [](char c) {
      return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x80 && c != '"' && c != '\\';
    });
    if (plain) out.append("\"").append(id).append("\"");
    else out += nlohmann::json(id).dump();
    out += ':';
    out += std::to_string(b);
  };
  bool placed = false;
  for (const auto &[id, b] : boxes) {
    const bool isMoved = moved && !placed && id == moved->first;
    placed = placed || isMoved;
    put(id, isMoved ? moved->second : b);
  }
  if (moved && !placed) put(moved->first, moved->second);
  out += '}';
  return out;
}

// Wrong: box 1; right: the box after max(box, 1), at most 5.
int64_t nextBox(int64_t was, bool right) { return right ? std::min<int64_t>(std::max<int64_t>(was, 1) + 1, 5) : 1; }

}  // namespace

Result<Leitner> Leitner::open(base::PrefStore &prefs) {
  Leitner l(prefs);
  auto stored = prefs.getString(kPrefKey);
  if (!stored) return l;
  auto decoded = decodeBoxes(*stored);
  if (!decoded) return decoded.error();
  l.boxes_ = std::move(decoded->boxes);
  l.where_ = std::move(decoded->where);
  l.text_ = std::make_shared<const std::string>(std::move(*stored));
  return l;
}

int Leitner::box(std::string_view id) const {
  auto it = where_.find(std::string(id));
  return it == where_.end() ? 0 : static_cast<int>(boxes_[it->second].second);
}

std::string Leitner::toJson() const { return encodeBoxes(boxes_); }

Leitner::Start Leitner::startFrom(const nlohmann::json *stored) const {
  if (!stored) return {false, {}, {}};
  // A stored text that does not decode is left to the trainer's opening, and the answer goes
  // on from memory.
  if (!stored->is_string()) return {};
  const std::string &text = stored->get_ref<const std::string &>();
  if (text_ && text == *text_) return {};
  auto decoded = decodeBoxes(text);
  if (!decoded) return {};
  return {false, std::move(decoded->boxes), std::move(decoded->where)};
}

int64_t Leitner::moveAndTake(Start start, const std::string &id, bool right) {
  if (!start.memory) {
    boxes_ = std::move(start.boxes);
    where_ = std::move(start.where);
  }
  const auto at = where_.find(id);
  const int64_t next = nextBox(at == where_.end() ? 0 : boxes_[at->second].second, right);
  if (at == where_.end()) {
    where_.emplace(id, boxes_.size());
    boxes_.emplace_back(id, next);
  } else {
    boxes_[at->second].second = next;
  }
  return next;
}

bool Leitner::answer(std::string_view id, bool right) {
  // The move applies to the boxes the store holds when the answer is saved: another running
  // copy may have answered since they were read. The change may be made more than once (a
  // save made again), so it leaves memory alone and hands what it found over through made.
  // A change the store kept after a refused save is made again at a later save, when this
  // answer and its trainer may be gone: then it reads the stored boxes alone.
  struct Made {
    bool live = true;
    std::optional<Start> start;
    std::shared_ptr<const std::string> text;
  };
  auto made = std::make_shared<Made>();
  const std::string key(id);
  const bool saved = prefs_->update(
      kPrefKey, [made, key, right, self = this](const nlohmann::json *now) -> std::optional<nlohmann::json> {
        auto moveIn = [&](const Boxes &from, const Where &where) {
          const auto at = where.find(key);
          const std::pair<std::string, int64_t> moved(key, nextBox(at == where.end() ? 0 : from[at->second].second, right));
          return encodeBoxes(from, &moved);
        };
        if (!made->live) {
          if (!now) return nlohmann::json(moveIn({}, {}));
          // A record that does not decode is replaced by what the answer made, as it was then.
          if (!now->is_string()) return nlohmann::json(*made->text);
          auto decoded = decodeBoxes(now->get_ref<const std::string &>());
          if (!decoded) return nlohmann::json(*made->text);
          return nlohmann::json(moveIn(decoded->boxes, decoded->where));
        }
        made->start = self->startFrom(now);
        const bool memory = made->start->memory;
        made->text = std::make_shared<const std::string>(moveIn(memory ? self->boxes_ : made->start->boxes,
                                                                memory ? self->where_ : made->start->where));
        return nlohmann::json(*made->text);
      });
  made->live = false;
  if (made->start) {
    moveAndTake(std::move(*made->start), key, right);
    text_ = saved ? made->text : nullptr;
    return saved;
  }
  // A store that cannot save now (another copy writes it) still shows its latest boxes and
  // this move.
  const auto stored = prefs_->isOpen() ? prefs_->getString(kPrefKey) : std::nullopt;
  const nlohmann::json storedText(stored.value_or(std::string()));
  moveAndTake(prefs_->isOpen() ? startFrom(stored ? &storedText : nullptr) : Start{}, key, right);
  text_ = nullptr;
  return saved;
}

int Leitner::learned(const std::vector<const TrainerItem *> &items) const {
  int n = 0;
  for (const auto *it : items) n += box(it->id) > 3 ? 1 : 0;
  return n;
}

std::vector<const TrainerItem *> Leitner::session(const std::vector<const TrainerItem *> &items, base::Random &rng) const {
  std::vector<const TrainerItem *> pool = items;
  for (size_t i = pool.size(); i > 1; --i) std::swap(pool[i - 1], pool[rng.nextInt(static_cast<uint32_t>(i))]);
  auto rank = [&](const TrainerItem *it) {
    int b = box(it->id);
    return b == 1 ? 0 : b == 0 ? 1 : b;
  };
  std::vector<std::pair<int, const TrainerItem *>> ranked;
  ranked.reserve(pool.size());
  for (const auto *it : pool) ranked.emplace_back(rank(it), it);
  std::stable_sort(ranked.begin(), ranked.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
  std::vector<const TrainerItem *> out;
  for (size_t i = 0; i < ranked.size() && i < 10; ++i) out.push_back(ranked[i].second);
  return out;
}

}  // namespace content
