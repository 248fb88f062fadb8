#include "base/prefs.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace base {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The store writes an object of scalars and lists of strings: two levels of nesting.
constexpr int kMaxDepth = 2;

// Whether the JSON text nests its arrays and objects deeper than `limit`; strings are
// skipped, so brackets inside them do not count.
bool nestsDeeper(std::string_view text, int limit) {
  int depth = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

// Valid UTF-8 as the JSON writer accepts it; each malformed byte becomes U+FFFD.
std::string validUtf8(std::string_view s) {
  bool ascii = true;
  for (char c : s) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) return std::string(s);
  const std::string quoted = json(std::string(s)).dump(-1, ' ', false, json::error_handler_t::replace);
  return json::parse(quoted).get<std::string>();
}

// What stands at a name that is not a file; null for a file or nothing.
const char *notAFile(const fs::file_status &st) {
  if (!fs::exists(st) || fs::is_regular_file(st)) return nullptr;
  if (fs::is_directory(st)) return "folder";
  if (fs::is_fifo(st)) return "fifo";
  if (fs::is_block_file(st) || fs::is_character_file(st)) return "device";
  if (fs::is_socket(st)) return "socket";
  return "other";
}

}  // namespace

const json *JsonPrefStore::find(std::string_view key) const {
  if (!open_) return nullptr;
  auto it = data_.find(validUtf8(key));
  return it == data_.end() ? nullptr : &*it;
}

bool JsonPrefStore::contains(std::string_view key) const { return find(key) != nullptr; }

std::optional<std::string> JsonPrefStore::getString(std::string_view key) const {
  const json *v = find(key);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

std::optional<int64_t> JsonPrefStore::getInt(std::string_view key) const {
  const json *v = find(key);
  if (!v || !v->is_number_integer()) return std::nullopt;
  return v->get<int64_t>();
}

std::optional<double> JsonPrefStore::getDouble(std::string_view key) const {
  const json *v = find(key);
  if (!v || !v->is_number()) return std::nullopt;
  return v->get<double>();
}

std::optional<bool> JsonPrefStore::getBool(std::string_view key) const {
  const json *v = find(key);
  if (!v || !v->is_boolean()) return std::nullopt;
  return v->get<bool>();
}

std::optional<std::vector<std::string>> JsonPrefStore::getStringList(std::string_view key) const {
  const json *v = find(key);
  if (!v || !v->is_array()) return std::nullopt;
  std::vector<std::string> out;
  out.reserve(v->size());
  for (const auto &e : *v)
    if (e.is_string()) out.push_back(e.get<std::string>());
  return out;
}

std::optional<json> JsonPrefStore::assign(const std::string &key, const std::optional<json> &value) {
  std::optional<json> before;
  auto it = data_.find(key);
  if (it != data_.end()) {
    before = std::move(*it);
    data_.erase(it);
  }
  if (value) data_[key] = *value;
  return before;
}

bool JsonPrefStore::commit(const std::string &key, const Change &change, const Scope &) {
  const auto at = data_.find(key);
  const std::optional<json> before = assign(key, change(at == data_.end() ? nullptr : &*at));
  if (persist()) return true;
  // Memory keeps what the file holds.
  assign(key, before);
  return false;
}

bool JsonPrefStore::change(std::string_view key, const Change &change, Scope scope) {
  if (!open_) return false;
  beforeWrite();
  return commit(validUtf8(key), change, scope);
}

bool JsonPrefStore::update(std::string_view key, const Change &c) { return change(key, c, {}); }

bool JsonPrefStore::updatePart(std::string_view key, std::string_view part, const Change &c) {
  return change(key, c, {Scope::Kind::part, std::string(part)});
}

bool JsonPrefStore::put(std::string_view key, json v) {
  // Held by the change: it may be made again, or later.
  return change(
      key, [v = std::move(v)](const json *) { return std::optional<json>(v); }, {Scope::Kind::whole, {}});
}

bool JsonPrefStore::setString(std::string_view key, std::string_view value) { return put(key, validUtf8(value)); }
bool JsonPrefStore::setInt(std::string_view key, int64_t value) { return put(key, value); }
bool JsonPrefStore::setDouble(std::string_view key, double value) { return put(key, value); }
bool JsonPrefStore::setBool(std::string_view key, bool value) { return put(key, value); }
bool JsonPrefStore::setStringList(std::string_view key, const std::vector<std::string> &value) {
  json list = json::array();
  for (const std::string &v : value) list.push_back(validUtf8(v));
  return put(key, std::move(list));
}

bool JsonPrefStore::remove(std::string_view key) {
  return change(key, [](const json *) { return std::optional<json>(); }, {Scope::Kind::whole, {}});
}

std::vector<std::string> JsonPrefStore::keys() const {
  std::vector<std::string> out;
  if (!open_) return out;
  for (auto it = data_.begin(); it != data_.end(); ++it) out.push_back(it.key());
  return out;
}

FilePrefStore::FilePrefStore(std::string path) : path_(std::move(path)), file_(path_) {}

std::string FilePrefStore::defaultPath() {
  const char *xdg = std::getenv("XDG_CONFIG_HOME");
  fs::path dir;
  if (xdg && *xdg) {
    dir = xdg;
  } else {
    const char *home = std::getenv("HOME");
    dir = fs::path(home && *home ? home : ".") / ".config";
  }
  return (dir / "voltaria" / "prefs.json").string();
}

namespace {

// The path with its symbolic links followed, so that writing keeps a link a link. A
// chain longer than the system's own limit is left to fail when it is read.
fs::path followLinks(fs::path p) {
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(p, ec))) return p;
    const fs::path target = fs::read_symlink(p, ec);
    if (ec) return p;
    p = target.is_absolute() ? target : p.parent_path() / target;
  }
  return p;
}

// "<name>.tmp.<pid>" names the process that writes it; "<name>.tmp" is the one name
// earlier versions used.
constexpr std::string_view kTmp = ".tmp";

}  // namespace

std::string FilePrefStore::tempPath() const {
  return file_ + std::string(kTmp) + "." + std::to_string(os::processId());
}

bool FilePrefStore::open() {
  lock_.release();
  open_ = false;
  busy_ = false;
  problem_ = {};
  setAside_.reset();
  unread_.reset();
  failures_ = 0;
  pending_.clear();
  data_ = json::object();
  std::error_code ec;
  const fs::path p = followLinks(fs::path(path_));
  file_ = p.string();
  if (p.has_parent_path()) {
    std::string why;
    if (!os::makeFolders(p.parent_path().string(), &why))
      return fail({PrefProblem::Kind::folder, p.parent_path().string(), why});
  }
  if (!targetIsFileOrMissing()) return false;
  // One writer per file: a second store (a second running copy) only reads.
  std::string why;
  const os::FileLock::Result result = lock_.acquire(file_ + ".lock", &why);
  switch (result) {
    case os::FileLock::Result::locked:
      readOnlyWhy_ = {};
      removeStaleTemps();
      break;
    case os::FileLock::Result::busy:
      busy_ = true;
      readOnlyWhy_ = {PrefProblem::Kind::inUse, file_, {}};
      break;
    case os::FileLock::Result::denied:
    case os::FileLock::Result::failed:
      readOnlyWhy_ = lockFailure(result, why);
      break;
  }
  if (!readFile()) {
    lock_.release();
    return false;
  }
  problem_ = {};
  open_ = true;
  return true;
}

bool FilePrefStore::readFile() {
  std::error_code ec;
  const fs::path p(file_);
  const fs::file_status st = fs::status(p, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) return fail({PrefProblem::Kind::unreadable, file_, ec.message()});
  json read = json::object();
  os::FileVersion version;
  unread_.reset();
  if (fs::exists(st)) {
    if (const char *what = notAFile(st)) return fail({PrefProblem::Kind::notAFile, file_, what});
    std::string text, why;
    switch (os::readWhole(file_, &text, &version, &why)) {
      case os::ReadResult::read:
        break;
      case os::ReadResult::missing:
        break;  // replaced by a rename at this very moment: nothing there yet
      case os::ReadResult::failed:
        return fail({PrefProblem::Kind::unreadable, file_, why});
    }
    json parsed = nestsDeeper(text, kMaxDepth) ? json(nullptr) : json::parse(text, nullptr, false);
    if (version.empty()) {
      parsed = json::object();
    } else if (parsed.is_discarded() || !parsed.is_object()) {
      // Only the writer sets a file aside; a reader starts empty and leaves it.
      if (lock_.held()) {
        if (!moveAside()) return false;
        version.release();
      } else {
        unread_ = PrefProblem{PrefProblem::Kind::unreadable, file_, {}};
      }
    } else {
      read = std::move(parsed);
    }
  }
  data_ = std::move(read);
  seen_ = std::move(version);
  applyPending();
  return true;
}

void FilePrefStore::applyPending() {
  for (const Pending &p : pending_) {
    const auto at = data_.find(p.key);
    assign(p.key, p.change(at == data_.end() ? nullptr : &*at));
  }
}

bool FilePrefStore::targetIsFileOrMissing() {
  std::error_code ec;
  const fs::file_status st = fs::status(fs::path(file_), ec);
  if (ec && ec != std::errc::no_such_file_or_directory) return fail({PrefProblem::Kind::unreadable, file_, ec.message()});
  if (const char *what = notAFile(st)) return fail({PrefProblem::Kind::notAFile, file_, what});
  std::string why;
  if (fs::exists(st) && !os::canRead(file_, &why)) return fail({PrefProblem::Kind::unreadable, file_, why});
  return true;
}

PrefProblem FilePrefStore::lockFailure(os::FileLock::Result result, const std::string &why) const {
  // A lock file the student may not open (another user's) is the cause they can remove.
  if (result == os::FileLock::Result::denied) return {PrefProblem::Kind::lockFile, file_ + ".lock", why};
  // Otherwise the folder refuses the lock file, and the settings file cannot be replaced
  // either: the student is told about the file they know.
  return {PrefProblem::Kind::write, file_, why};
}

bool FilePrefStore::replacedSinceSeen() const { return !seen_.isAt(file_); }

bool FilePrefStore::takeLock() {
  if (!targetIsFileOrMissing()) {
    busy_ = false;
    readOnlyWhy_ = problem_;
    return false;
  }
  std::string why;
  const os::FileLock::Result result = lock_.acquire(file_ + ".lock", &why);
  switch (result) {
    case os::FileLock::Result::locked:
      break;
    case os::FileLock::Result::busy:
      busy_ = true;
      readOnlyWhy_ = {PrefProblem::Kind::inUse, file_, {}};
      return false;
    case os::FileLock::Result::denied:
    case os::FileLock::Result::failed:
      busy_ = false;
      readOnlyWhy_ = lockFailure(result, why);
      return false;
  }
  // The writer before this one may have changed the file since it was read.
  const PrefProblem before = problem_;
  if (!readFile()) {
    lock_.release();
    busy_ = false;
    readOnlyWhy_ = problem_;
    return false;
  }
  problem_ = before;
  busy_ = false;
  readOnlyWhy_ = {};
  removeStaleTemps();
  return true;
}

bool FilePrefStore::tryTakeOver() {
  if (!open_) return false;
  const bool wasWriter = lock_.held();
  if (wasWriter && lock_.stillAt(file_ + ".lock")) return true;
  // The lock file was deleted or replaced: another store could take the name while this
  // one writes, so this one takes it again first.
  lock_.release();
  const bool writer = takeLock();
  if (writer && !wasWriter) {
    // What was refused while another copy wrote was never kept; what was refused before
    // the lock was lost is written now.
    problem_ = {};
    failures_ = 0;
    if (!pending_.empty()) save(nullptr, nullptr);
  }
  if (writer != wasWriter && onWriterChanged_) onWriterChanged_();
  return writer;
}

void FilePrefStore::refresh() {
  if (!open_) return;
  tryTakeOver();
  if (!replacedSinceSeen()) return;
  // Another copy saved since: memory takes its file in (a file that cannot be read leaves
  // memory as it was).
  const PrefProblem before = problem_;
  readFile();
  problem_ = before;
}

void FilePrefStore::beforeWrite() { refresh(); }

bool FilePrefStore::retryWrite() {
  if (!open_) return false;
  refresh();
  if (!lock_.held()) return false;
  return failures_ == 0 || save(nullptr, nullptr);
}

bool FilePrefStore::flush() {
  if (!open_ || pending_.empty()) return true;
  refresh();
  if (!lock_.held()) return false;
  return pending_.empty() || save(nullptr, nullptr, kTurnWaitMs);
}

void FilePrefStore::removeStaleTemps() {
  const fs::path file(file_);
  const std::string prefix = file.filename().string() + std::string(kTmp);
  const fs::path dir = file.has_parent_path() ? file.parent_path() : fs::path(".");
  const int64_t self = os::processId();
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string_view rest = std::string_view(name).substr(prefix.size());
    bool stale = rest.empty();
    if (rest.size() >= 2 && rest.size() <= 20 && rest[0] == '.') {
      int64_t pid = 0;
      const auto [end, err] = std::from_chars(rest.data() + 1, rest.data() + rest.size(), pid);
      if (err == std::errc() && end == rest.data() + rest.size())
        stale = pid == self || !os::processRunning(pid);
    }
    std::error_code ignored;
    if (stale && fs::is_regular_file(fs::symlink_status(it->path(), ignored))) fs::remove(it->path(), ignored);
  }
}

bool FilePrefStore::moveAside() {
  // Every bad file is kept: an earlier one is never overwritten.
  for (int n = 1; n <= kMaxBadFiles; ++n) {
    const fs::path bad(file_ + ".bad" + (n == 1 ? std::string() : "." + std::to_string(n)));
    std::error_code ec;
    if (fs::exists(fs::symlink_status(bad, ec))) continue;
    fs::rename(fs::path(file_), bad, ec);
    if (ec) return fail({PrefProblem::Kind::notMovedAside, file_, ec.message()});
    setAside_ = bad.string();
    os::syncFolder(bad.parent_path().string());
    return true;
  }
  return fail({PrefProblem::Kind::badNamesTaken, file_, {}});
}

bool FilePrefStore::fail(PrefProblem p) {
  problem_ = std::move(p);
  return false;
}

bool FilePrefStore::writeFailed(PrefProblem why) {
  problem_ = std::move(why);
  ++failures_;
  if (onWriteFailed_) onWriteFailed_();
  return false;
}

bool FilePrefStore::commit(const std::string &key, const Change &change, const Scope &scope) {
  return save(&key, &change, std::nullopt, &scope);
}

std::vector<std::string> FilePrefStore::unsavedKeys() const {
  std::vector<std::string> out;
  for (const Pending &p : pending_)
    if (std::find(out.begin(), out.end(), p.key) == out.end()) out.push_back(p.key);
  return out;
}

bool FilePrefStore::persist() { return save(nullptr, nullptr); }

bool FilePrefStore::save(const std::string *key, const Change *change, std::optional<int> waitMs, const Scope *scope) {
  keptLast_ = key && lock_.held();
  if (!lock_.held()) return writeFailed(readOnlyWhy_);
  // Kept until a save writes it: a refused change is shown and saved later, never lost.
  if (key) {
    // A change that decides the whole value, or the same part of it, makes an earlier kept
    // one of that key (or part) moot: what the file gets is the same without it.
    const Scope sc = scope ? *scope : Scope{};
    if (sc.kind != Scope::Kind::builds)
      pending_.erase(std::remove_if(pending_.begin(), pending_.end(),
                                    [&](const Pending &p) {
                                      return p.key == *key && (sc.kind == Scope::Kind::whole ||
                                                               (p.scope.kind == Scope::Kind::part && p.scope.part == sc.part));
                                    }),
                     pending_.end());
    pending_.push_back({*key, *change, sc});
    const auto at = data_.find(*key);
    assign(*key, (*change)(at == data_.end() ? nullptr : &*at));
  }
  const std::string tmp = tempPath();
  const std::string dir = fs::path(file_).parent_path().string();
  const std::string lockPath = file_ + ".lock";
  // Two writers at once only happen when a lock file was deleted under a running one: their
  // saves then take turns, and none is written without its turn. After a save refused its
  // turn the next ones wait only briefly (the window would stall at every change and retry).
  os::FolderLock turn;
  const int wait = waitMs.value_or(problem_.kind == PrefProblem::Kind::busy ? kTurnWaitAfterRefusalMs : kTurnWaitMs);
  if (takeTurn(turn, dir, wait) == os::FolderLock::Result::busy) return writeFailed({PrefProblem::Kind::busy, file_, {}});
  auto dropTemp = [&] {
    std::error_code ignored;
    if (fs::is_regular_file(fs::symlink_status(tmp, ignored))) fs::remove(tmp, ignored);  // the old file stays
  };
  // A save that finds the file replaced just before its rename is made again from the new
  // file; one that keeps finding it replaced is refused.
  constexpr int kTries = 8;
  std::string why;
  os::FileVersion mine;
  for (int tries = 1;; ++tries) {
    // The kept changes are made again over what the file holds at this save's turn.
    if (!seen_.isAt(file_)) {
      const PrefProblem kept = problem_;
      readFile();
      problem_ = kept;
    }
    // Every string went in as valid UTF-8; replacing keeps one bad value from ever
    // blocking the writes after it.
    const std::string text = data_.dump(1, ' ', false, json::error_handler_t::replace);
    // The file keeps the mode it has (the student may have closed it to others); a new one
    // is its owner's alone.
    const unsigned mode = os::fileMode(file_).value_or(os::kOwnerOnly);
    // The new text is on the disk before it takes the file's name, and the rename is on
    // the disk before the write counts.
    bool written = os::writeSynced(tmp, text, &why, mode);
    if (written) {
      mine = os::FileVersion::at(tmp);
      beforeRename();
    }
    // Without the folder's turn only the lock file keeps a second writer out: once it is not
    // at its name another store may write, and this one takes the name again or stops.
    const bool ownName = turn.held() || lock_.stillAt(lockPath);
    if (written && ownName && seen_.isAt(file_)) {
      written = os::replaceFile(tmp, file_, &why);
      if (written) break;
    }
    dropTemp();
    if (!written) return writeFailed({PrefProblem::Kind::write, file_, why});
    if (!ownName && !tryTakeOver()) return writeFailed(readOnlyWhy_);
    if (tries == kTries) return writeFailed({PrefProblem::Kind::busy, file_, {}});
  }
  os::syncFolder(dir);
  seen_ = std::move(mine);
  pending_.clear();
  problem_ = {};
  failures_ = 0;
  // A lock file deleted while this save was written may have let another store take the
  // name: this one takes it again or becomes a reader. That store reads this save before
  // its own next one, since the file changed after it read it.
  if (!lock_.stillAt(lockPath)) tryTakeOver();
  return true;
}

bool setListMember(PrefStore &prefs, std::string_view key, const std::string &value, bool present, bool sorted) {
  // Held by value: the change may be made again, or at a later save.
  return prefs.updatePart(key, value, [value, present, sorted](const json *now) {
    std::vector<std::string> list;
    if (now && now->is_array()) {
      list.reserve(now->size());
      for (const json &e : *now)
        if (e.is_string()) list.push_back(e.get<std::string>());
    }
    const auto at = std::find(list.begin(), list.end(), value);
    if (!present) {
      list.erase(std::remove(list.begin(), list.end(), value), list.end());
    } else if (at == list.end()) {
      list.insert(sorted ? std::lower_bound(list.begin(), list.end(), value) : list.end(), value);
    }
    json out = json::array();
    for (const std::string &v : list) out.push_back(validUtf8(v));
    return std::optional<json>(std::move(out));
  });
}

}  // namespace base
