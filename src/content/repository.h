#pragma once
// The reading side's one access point to the course assets and to the user's
// stored state. One instance, made by the application entry and passed on.
// Everything is synchronous; reads and writes report success.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/prefs.h"
#include "content/assets.h"
#include "content/courses.h"
#include "content/hints.h"
#include "content/manifest.h"
#include "content/result.h"
#include "content/search.h"

namespace content {

using Text = std::shared_ptr<const std::string>;

class Repository {
 public:
  // assetDir: the asset folder (data/assets); prefs: the one store, not owned.
  Repository(std::string assetDir, base::PrefStore &prefs);

  // Reads "manifest.json", fills Part::enNames, then opens the store.
  Status load();
  bool loaded() const { return manifest_ != nullptr; }
  // Valid after a successful load.
  const Manifest &manifest() const { return *manifest_; }
  const AssetReader &assets() const { return assets_; }
  base::PrefStore &prefs() { return *prefs_; }

  // ---- Bodies ----
  // The section's markdown in "ru" or "en" ("en" falls back to the Russian file
  // when its twin is missing); cached under id + "." + language.
  Result<Text> body(const Section &section, std::string_view lang);
  // The other language's body for side-by-side reading; none without titleEn.
  Result<std::optional<Text>> pairBody(const Section &section, std::string_view currentLang);
  // The file name of a body: "intro.md" → "intro.en.md" for "en".
  static std::string bodyFile(std::string_view file, std::string_view lang);

  const Section *sectionByLabel(std::string_view label) const;
  int64_t readCount() const;

  // ---- Preferences (defaults while the store is closed) ----
  std::string langCode() const;
  int64_t themeMode() const;
  double fontScale() const;
  bool parallel() const;
  bool mascotEnabled() const;
  bool mascotLeft() const;
  int64_t mascotSize() const;
  std::string track() const;
  bool homeTiles() const;
  std::vector<std::string> collapsedParts() const;
  std::optional<std::string> lastSectionId() const;
  bool isRead(std::string_view id) const;
  bool isBookmarked(std::string_view id) const;
  int64_t readPos(std::string_view id) const;

  // Writers report whether the store took the change; a closed store skips the
  // write and reports success, as the reading side expects before load.
  bool setLangCode(std::string_view code);
  bool setThemeMode(int64_t mode);
  bool setFontScale(double scale);
  bool setParallel(bool on);
  bool setMascotEnabled(bool on);
  bool setMascotLeft(bool on);
  bool setMascotSize(int64_t index);
  bool setTrack(std::string_view key);
  bool setHomeTiles(bool on);
  bool setCollapsedParts(const std::vector<std::string> &titles);
  // Folds or unfolds one part in the list the store holds now, which another running copy
  // may have changed since it was read.
  bool setPartCollapsed(const std::string &title, bool collapsed);
  bool setLastSection(std::string_view id);
  bool setRead(std::string_view id, bool read);
  bool setBookmark(std::string_view id, bool on);
  bool setReadPos(std::string_view id, int64_t pos);

  // Told after "last.section" or a read mark changed (the home-screen tile hook).
  void setOnLastChanged(std::function<void(Repository &)> fn) { onLastChanged_ = std::move(fn); }

  // ---- Hints ----
  Status ensureHints();
  bool hasHint(std::string_view key) const;
  // None when the table is not loaded or has no such key; a bad entry fails.
  Result<std::optional<Hint>> hint(std::string_view key) const;

  // ---- Courses ----
  Result<std::shared_ptr<const std::vector<RoutePlan>>> routes();

  // ---- Search ----
  Result<std::vector<SearchHit>> search(std::string_view query);
  static std::string stem(std::string_view word) { return content::stem(word); }

 private:
  bool prefsOpen() const { return prefsReady_ && prefs_->isOpen(); }
  void lastChanged();

  AssetReader assets_;
  base::PrefStore *prefs_;
  bool prefsReady_ = false;
  std::unique_ptr<Manifest> manifest_;
  std::unordered_map<std::string, Text> bodies_;
  std::optional<nlohmann::json> hints_;  // a sorted map: lookups per code span stay cheap
  std::shared_ptr<const std::vector<RoutePlan>> courses_;
  std::shared_ptr<const SearchIndex> index_;
  std::function<void(Repository &)> onLastChanged_;
};

}  // namespace content
