#pragma once
// The one key-value preference store. Keys are flat and dotted ("ui.lang", "pos.s12").
// Calls are synchronous and report success; nothing throws. While the store is not
// open, reads give their defaults and writes are skipped (and report false).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/os.h"

namespace base {

// Why a store did not open, or why its last write failed.
struct PrefProblem {
  enum class Kind {
    none,
    folder,         // the store's folder cannot be made
    unreadable,     // the file is not a regular file, or cannot be read
    badNamesTaken,  // the file does not parse, and every name to keep it under is taken
    notMovedAside,  // the file does not parse, and it cannot be renamed
    inUse,          // another store (another running copy) writes the file: this one only reads
    write,          // writing failed
    notAFile,       // a folder, FIFO, device or socket stands at the file's name (detail says which)
    lockFile,       // the lock file beside the file cannot be opened (path names it; another user's, say)
    busy,           // another copy's save held the folder past the wait: this change was not saved
  };
  Kind kind = Kind::none;
  std::string path;    // the file concerned
  std::string detail;  // the system's reason, when it gave one
};

class PrefStore {
 public:
  virtual ~PrefStore() = default;

  virtual bool isOpen() const = 0;
  // Opens the store where it has something to open; true when it is open afterwards.
  virtual bool open() { return isOpen(); }
  virtual bool contains(std::string_view key) const = 0;

  // A value of another type than asked for reads as absent.
  virtual std::optional<std::string> getString(std::string_view key) const = 0;
  virtual std::optional<int64_t> getInt(std::string_view key) const = 0;
  virtual std::optional<double> getDouble(std::string_view key) const = 0;
  virtual std::optional<bool> getBool(std::string_view key) const = 0;
  // A list's elements that are not strings are left out.
  virtual std::optional<std::vector<std::string>> getStringList(std::string_view key) const = 0;

  virtual bool setString(std::string_view key, std::string_view value) = 0;
  virtual bool setInt(std::string_view key, int64_t value) = 0;
  virtual bool setDouble(std::string_view key, double value) = 0;
  virtual bool setBool(std::string_view key, bool value) = 0;
  virtual bool setStringList(std::string_view key, const std::vector<std::string> &value) = 0;
  virtual bool remove(std::string_view key) = 0;

  // One change to a stored list or map, made from the value the store holds when the change
  // is saved (another copy's saves taken in first): given the key's value then (null when
  // absent), it returns the new value, or none to remove the key. A caller that changes one
  // element of a stored list or map uses this, so that it never writes a value built from
  // an older read over another copy's change. The change is not called when the store
  // cannot save (closed, or another copy writes the file). It may be called more than once (a
  // save made again from a file another copy replaced meanwhile): each call gives the value
  // for its argument alone. A file store keeps a change it could not save and makes it
  // again, on top of the file, whenever it reads the file, until a save writes it.
  using Change = std::function<std::optional<nlohmann::json>(const nlohmann::json *now)>;
  virtual bool update(std::string_view key, const Change &change) = 0;
  // As update, for a change that decides one part of the key's value whatever that part held
  // (one member of a stored list): a later change of the same part replaces it where the
  // store keeps changes it could not save yet.
  virtual bool updatePart(std::string_view key, std::string_view part, const Change &change) {
    (void)part;
    return update(key, change);
  }

  // Every key, sorted.
  virtual std::vector<std::string> keys() const = 0;

  // Why the last write (or the opening) failed; none after a write that worked.
  virtual PrefProblem problem() const { return {}; }
  // The last change was refused but is kept, and the next save that works writes it: a
  // screen shows it as made.
  virtual bool lastChangeKept() const { return false; }

  // Brings the values up to what the store's file holds now: another copy may have saved
  // since they were read. A caller that keeps its own copy of a stored list or map calls
  // this before it applies one change to the stored value, so that it never writes its
  // stale copy over another copy's changes.
  virtual void refresh() {}

  std::string getString(std::string_view key, std::string_view def) const {
    auto v = getString(key);
    return v ? *v : std::string(def);
  }
  int64_t getInt(std::string_view key, int64_t def) const { return getInt(key).value_or(def); }
  double getDouble(std::string_view key, double def) const { return getDouble(key).value_or(def); }
  bool getBool(std::string_view key, bool def) const { return getBool(key).value_or(def); }
};

// Kept as one JSON object; subclasses decide where it is persisted.
class JsonPrefStore : public PrefStore {
 public:
  using PrefStore::getBool;
  using PrefStore::getDouble;
  using PrefStore::getInt;
  using PrefStore::getString;
  bool isOpen() const override { return open_; }
  bool contains(std::string_view key) const override;
  std::optional<std::string> getString(std::string_view key) const override;
  std::optional<int64_t> getInt(std::string_view key) const override;
  std::optional<double> getDouble(std::string_view key) const override;
  std::optional<bool> getBool(std::string_view key) const override;
  std::optional<std::vector<std::string>> getStringList(std::string_view key) const override;
  bool setString(std::string_view key, std::string_view value) override;
  bool setInt(std::string_view key, int64_t value) override;
  bool setDouble(std::string_view key, double value) override;
  bool setBool(std::string_view key, bool value) override;
  bool setStringList(std::string_view key, const std::vector<std::string> &value) override;
  bool remove(std::string_view key) override;
  bool update(std::string_view key, const Change &change) override;
  bool updatePart(std::string_view key, std::string_view part, const Change &change) override;
  std::vector<std::string> keys() const override;
  void refresh() override { if (open_) beforeWrite(); }

 protected:
  // What a change decides of its key's value, whatever the value held before: nothing (it
  // builds on the value), the whole value (a set or a removal), or one named part of it.
  struct Scope {
    enum class Kind { builds, whole, part } kind = Kind::builds;
    std::string part;
  };
  bool put(std::string_view key, nlohmann::json v);
  bool change(std::string_view key, const Change &change, Scope scope);
  // One change of the key, made from its value at the moment of saving. Applied in memory
  // and persisted; on failure memory keeps what the file holds.
  virtual bool commit(const std::string &key, const Change &change, const Scope &scope);
  // Sets or removes the key in memory; gives what it held before.
  std::optional<nlohmann::json> assign(const std::string &key, const std::optional<nlohmann::json> &value);
  // Called before every change, while the old values are still in memory.
  virtual void beforeWrite() {}
  virtual bool persist() { return true; }
  const nlohmann::json *find(std::string_view key) const;

  nlohmann::json data_ = nlohmann::json::object();
  bool open_ = false;
};

// In memory only: tests and headless runs.
class MemoryPrefStore : public JsonPrefStore {
 public:
  MemoryPrefStore() { open_ = true; }
  void setOpen(bool open) { open_ = open; }
};

// A JSON file, replaced atomically on every write: a temporary file of this process is
// written and synced, renamed over the file, and the folder synced, so that a crash or a
// power cut leaves the old file or the new one. A file that is a symbolic link stays one:
// its target is read and written.
// One store at a time writes a file: it holds a lock ("<name>.lock") while open. A store
// that finds the lock taken opens read-only: it reads the file, and its writes fail
// (problem inUse). A read-only store tries the lock again before each write (and on
// tryTakeOver): once it holds it, it reads the file again, since the other writer may have
// changed it, and writes from then on. A writer checks before each write that the lock
// file at the name is still the one it holds, and takes the name again when it is not.
// Where a lock file deleted under a running writer let another store take the name, both
// may write for a while: their saves then take turns (a lock on the folder, held for one
// save), and each starts from what the file holds (a store reads the file again whenever
// another save replaced it since it last read or wrote), so no save that landed is lost. No
// save is written without that turn: one that finds the folder held past a short wait is
// refused (problem busy). Where the folder cannot be locked at all, a save goes ahead only
// while the lock file it holds is still at its name. Either way the file's version is checked
// again just before the rename, and a save that finds it replaced is made again from the new
// file.
// A change the writer could not save (busy, a full disk) is kept: memory shows it over what
// the file holds, and the next save that works writes it (any later change, retryWrite, a
// takeover, flush), so that nothing the screen shows as done is lost while the window runs.
// A file that does not parse, or nests deeper than the store writes, is moved aside as
// "<name>.bad" ("<name>.bad.2", … when that exists) and the store starts empty.
class FilePrefStore : public JsonPrefStore {
 public:
  // Bad files are kept as <name>.bad, <name>.bad.2, … <name>.bad.<kMaxBadFiles>; when
  // every one of these names is taken the store does not open.
  static constexpr int kMaxBadFiles = 100;

  explicit FilePrefStore(std::string path);
  // Creates the folder and reads the file; false when either fails (problem() says why).
  // A file that does not parse and cannot be moved aside fails too: it is never
  // overwritten.
  bool open() override;
  // The path given.
  const std::string &path() const { return path_; }
  // The file read and written: the path with its symbolic links followed (after open).
  const std::string &filePath() const { return file_; }
  // This process's temporary file, beside the file.
  std::string tempPath() const;

  // Open, but another store holds the file: writes fail.
  bool readOnly() const { return open_ && !lock_.held(); }
  // Read-only because another store holds the lock (not because it could not be made).
  bool heldElsewhere() const { return open_ && busy_; }
  // Why writes fail while the store is read-only.
  const PrefProblem &readOnlyReason() const { return readOnlyWhy_; }
  // A read-only store tries to become the writer; true when it holds the lock afterwards.
  // Writes refused while it only read are forgotten: they were never kept. Changes kept
  // from before it lost the lock are written as it takes over.
  bool tryTakeOver();
  // A writer whose writes failed writes what it holds again, with the changes it kept (a
  // full disk that has room again, another copy's save over); true when the store saves now.
  bool retryWrite();
  // Writes the kept changes, waiting the whole turn for another copy's save (the window
  // closes); true when none is left unsaved.
  bool flush();
  // Changes refused while this store wrote, not saved yet. A later change that decides the
  // same key (or the same part of it) whatever it held replaces an earlier one, so that the
  // kept changes grow with the keys changed, not with the changes made.
  size_t unsavedChanges() const { return pending_.size(); }
  // The keys of those changes, each once, in the order first changed.
  std::vector<std::string> unsavedKeys() const;
  // Told whenever readOnly() changes after open: the store took the lock, or lost it.
  void setOnWriterChanged(std::function<void()> hook) { onWriterChanged_ = std::move(hook); }
  // A file that the last open could neither parse nor set aside (a reader, or a folder
  // where nothing can be written): the store started empty and the file is left as it was.
  const std::optional<PrefProblem> &unread() const { return unread_; }
  // The name the last open kept an unparsable file under; none when it kept none.
  const std::optional<std::string> &setAside() const { return setAside_; }

  PrefProblem problem() const override { return problem_; }
  bool lastChangeKept() const override { return keptLast_; }
  void beforeWrite() override;
  // A reader takes the file's latest saves in too.
  void refresh() override;
  // Told of every failed write, after problem() has its reason.
  void setOnWriteFailed(std::function<void()> hook) { onWriteFailed_ = std::move(hook); }
  // Writes that failed since the last one that worked.
  int failuresInARow() const { return failures_; }
  // How long a save waits for another copy's save before it is refused, and how long once
  // one was refused.
  static constexpr int kTurnWaitMs = 2000;
  static constexpr int kTurnWaitAfterRefusalMs = 100;

  // $XDG_CONFIG_HOME/voltaria/prefs.json, or ~/.config/voltaria/prefs.json.
  static std::string defaultPath();

 protected:
  bool commit(const std::string &key, const Change &change, const Scope &scope) override;
  bool persist() override;
  // Takes the save's turn on the folder (a test models a slow holder or a system without
  // folder locks here).
  virtual os::FolderLock::Result takeTurn(os::FolderLock &turn, const std::string &folder, int waitMs) {
    return turn.take(folder, waitMs);
  }
  // Called once the new text is on the disk, just before the last check and the rename (a
  // test lets another copy save here, as during a slow save).
  virtual void beforeRename() {}

 private:
  // Writes memory out, with the one change when key is given; see the class comment. The
  // turn is waited for waitMs when given.
  bool save(const std::string *key, const Change *change, std::optional<int> waitMs = std::nullopt,
            const Scope *scope = nullptr);
  // Makes the kept changes over what memory holds (the file just read).
  void applyPending();
  // A folder, FIFO, device or socket at the file's name, or a name that cannot be read (a
  // link loop, a file closed to reading) is refused before a lock file is made beside it;
  // false (problem set) then.
  bool targetIsFileOrMissing();
  // Why the lock could not be had: the lock file when it is what refuses, else the settings
  // file (whose folder refuses writes).
  PrefProblem lockFailure(os::FileLock::Result result, const std::string &why) const;
  bool writeFailed(PrefProblem why);
  // Whether another save replaced the file since this store last read or wrote it.
  bool replacedSinceSeen() const;
  bool moveAside();
  void removeStaleTemps();
  // Takes the lock; on success reads the file again and sets aside what does not parse.
  bool takeLock();
  // Reads the file into memory; false (problem set) when it cannot be read at all.
  bool readFile();
  bool fail(PrefProblem p);
  std::string path_;
  std::string file_;
  os::FileLock lock_;
  bool busy_ = false;
  PrefProblem readOnlyWhy_;
  PrefProblem problem_;
  std::optional<std::string> setAside_;
  std::function<void()> onWriteFailed_;
  std::function<void()> onWriterChanged_;
  std::optional<PrefProblem> unread_;
  // The version of the file that memory holds; empty when there was no file.
  os::FileVersion seen_;
  int failures_ = 0;
  struct Pending {
    std::string key;
    Change change;
    Scope scope;
  };
  std::vector<Pending> pending_;
  bool keptLast_ = false;
};

// Adds or removes one string of the list stored under key, inside the save's turn (a value
// that is not a list counts as an empty list; elements that are not strings are dropped). A
// string added goes to the end, or into its sorted place when sorted; removing drops every
// copy.
bool setListMember(PrefStore &prefs, std::string_view key, const std::string &value, bool present,
                   bool sorted = false);

}  // namespace base
