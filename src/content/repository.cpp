#include "content/repository.h"

#include <algorithm>

#include "base/utf.h"
#include "content/text.h"

namespace content {

Repository::Repository(std::string assetDir, base::PrefStore &prefs) : assets_(std::move(assetDir)), prefs_(&prefs) {}

Status Repository::load() {
  auto text = assets_.read("manifest.json");
  if (!text) return text.error();
  auto m = parseManifest(*text);
  if (!m) return m.error();
  index_.reset();  // the index refers to the manifest it was read against
  manifest_ = std::make_unique<Manifest>(std::move(*m));
  for (const auto &p : manifest_->parts)
    if (!p.titleEn.empty()) Part::enNames[p.title] = p.titleEn;
  if (!prefs_->isOpen() && !prefs_->open())
    return Error{ErrorKind::io, "the preference store cannot be opened"};
  prefsReady_ = true;
  return okStatus();
}

std::string Repository::bodyFile(std::string_view file, std::string_view lang) {
  std::string name(file);
  if (lang == "ru") return name;
  size_t at = name.find(".md");
  if (at == std::string::npos) return name;
  name.replace(at, 3, "." + std::string(lang) + ".md");
  return name;
}

Result<Text> Repository::body(const Section &section, std::string_view lang) {
  std::string key = section.id + "." + std::string(lang);
  if (auto it = bodies_.find(key); it != bodies_.end()) return it->second;
  if (lang != "ru") {
    std::string twin = bodyFile(section.file, lang);
    // A file without ".md" has no twin of its own: read the Russian file at once.
    if (twin != section.file) {
      auto text = assets_.read("content/" + twin);
      if (text) {
        auto t = std::make_shared<const std::string>(std::move(*text));
        bodies_[key] = t;
        return t;
      }
      if (text.error().kind != ErrorKind::missing) return text.error();
    }
  }
  auto text = assets_.read("content/" + section.file);
  if (!text) return text.error();
  auto t = std::make_shared<const std::string>(std::move(*text));
  bodies_[key] = t;
  return t;
}

Result<std::optional<Text>> Repository::pairBody(const Section &section, std::string_view currentLang) {
  if (section.titleEn.empty()) return std::optional<Text>();
  auto b = body(section, currentLang == "en" ? "ru" : "en");
  if (!b) return b.error();
  return std::optional<Text>(*b);
}

const Section *Repository::sectionByLabel(std::string_view label) const {
  if (!manifest_) return nullptr;
  for (const auto &s : manifest_->sections)
    if (s.label() == label) return &s;
  return nullptr;
}

int64_t Repository::readCount() const {
  if (!manifest_) return 0;
  int64_t n = 0;
  for (const auto &s : manifest_->sections) n += isRead(s.id) ? 1 : 0;
  return n;
}

// ---- Preferences ----

namespace {
std::string key(std::string_view prefix, std::string_view id) { return std::string(prefix) + std::string(id); }
}  // namespace

std::string Repository::langCode() const { return prefsOpen() ? prefs_->getString("ui.lang", "ru") : "ru"; }
int64_t Repository::themeMode() const { return prefsOpen() ? prefs_->getInt("ui.themeMode", 0) : 0; }
double Repository::fontScale() const { return prefsOpen() ? prefs_->getDouble("ui.fontScale", 1.0) : 1.0; }
bool Repository::parallel() const { return prefsOpen() && prefs_->getBool("ui.parallel", false); }
bool Repository::mascotEnabled() const { return prefsOpen() ? prefs_->getBool("ui.mascot", true) : true; }
bool Repository::mascotLeft() const { return prefsOpen() && prefs_->getBool("ui.mascotLeft", false); }
int64_t Repository::mascotSize() const {
  if (!prefsOpen()) return 0;
  if (auto v = prefs_->getInt("ui.mascotSize")) return *v;
  return prefs_->getBool("ui.mascotBig", false) ? 2 : 0;
}
std::string Repository::track() const { return prefsOpen() ? prefs_->getString("ui.track", "") : ""; }
bool Repository::homeTiles() const { return prefsOpen() && prefs_->getBool("ui.homeTiles", false); }
std::vector<std::string> Repository::collapsedParts() const {
  if (!prefsOpen()) return {};
  return prefs_->getStringList("ui.collapsedParts").value_or(std::vector<std::string>{});
}
std::optional<std::string> Repository::lastSectionId() const {
  if (!prefsOpen()) return std::nullopt;
  return prefs_->getString("last.section");
}
bool Repository::isRead(std::string_view id) const { return prefsOpen() && prefs_->getBool(key("read.", id), false); }
bool Repository::isBookmarked(std::string_view id) const { return prefsOpen() && prefs_->getBool(key("bm.", id), false); }
int64_t Repository::readPos(std::string_view id) const { return prefsOpen() ? prefs_->getInt(key("pos.", id), 0) : 0; }

bool Repository::setLangCode(std::string_view code) { return !prefsOpen() || prefs_->setString("ui.lang", code); }
bool Repository::setThemeMode(int64_t mode) { return !prefsOpen() || prefs_->setInt("ui.themeMode", mode); }
bool Repository::setFontScale(double scale) { return !prefsOpen() || prefs_->setDouble("ui.fontScale", scale); }
bool Repository::setParallel(bool on) { return !prefsOpen() || prefs_->setBool("ui.parallel", on); }
bool Repository::setMascotEnabled(bool on) { return !prefsOpen() || prefs_->setBool("ui.mascot", on); }
bool Repository::setMascotLeft(bool on) { return !prefsOpen() || prefs_->setBool("ui.mascotLeft", on); }
bool Repository::setMascotSize(int64_t index) { return !prefsOpen() || prefs_->setInt("ui.mascotSize", index); }
bool Repository::setTrack(std::string_view k) {
  if (!prefsOpen()) return true;
  return k.empty() ? prefs_->remove("ui.track") : prefs_->setString("ui.track", k);
}
bool Repository::setHomeTiles(bool on) { return !prefsOpen() || prefs_->setBool("ui.homeTiles", on); }
bool Repository::setCollapsedParts(const std::vector<std::string> &titles) {
  return !prefsOpen() || prefs_->setStringList("ui.collapsedParts", titles);
}
bool Repository::setPartCollapsed(const std::string &title, bool collapsed) {
  if (!prefsOpen()) return true;
  prefs_->refresh();
  const std::vector<std::string> titles = collapsedParts();
  if ((std::find(titles.begin(), titles.end(), title) != titles.end()) == collapsed) return true;
  // Folded inside the save's turn: another copy may fold another part at the same moment.
  return base::setListMember(*prefs_, "ui.collapsedParts", title, collapsed);
}

void Repository::lastChanged() {
  if (onLastChanged_) onLastChanged_(*this);
}

bool Repository::setLastSection(std::string_view id) {
  if (!prefsOpen()) return true;
  bool ok = prefs_->setString("last.section", id);
  if (ok) lastChanged();
  return ok;
}
bool Repository::setRead(std::string_view id, bool read) {
  if (!prefsOpen()) return true;
  bool ok = read ? prefs_->setBool(key("read.", id), true) : prefs_->remove(key("read.", id));
  if (ok) lastChanged();
  return ok;
}
bool Repository::setBookmark(std::string_view id, bool on) {
  if (!prefsOpen()) return true;
  return on ? prefs_->setBool(key("bm.", id), true) : prefs_->remove(key("bm.", id));
}
bool Repository::setReadPos(std::string_view id, int64_t pos) {
  if (!prefsOpen()) return true;
  return pos > 0 ? prefs_->setInt(key("pos.", id), pos) : prefs_->remove(key("pos.", id));
}

// ---- Hints ----

Status Repository::ensureHints() {
  if (hints_) return okStatus();
  auto text = assets_.read("hints.json");
  if (!text) {
    if (text.error().kind != ErrorKind::missing) return text.error();
    hints_ = nlohmann::json::object();
    return okStatus();
  }
  auto j = nlohmann::json::parse(*text, nullptr, false);
  if (j.is_discarded()) return Error{ErrorKind::malformed, "hints.json: not JSON"};
  if (!j.is_object()) return Error{ErrorKind::malformed, "hints.json: expected an object"};
  hints_ = std::move(j);
  return okStatus();
}

bool Repository::hasHint(std::string_view k) const { return hints_ && hints_->contains(std::string(k)); }

Result<std::optional<Hint>> Repository::hint(std::string_view k) const {
  if (!hints_) return std::optional<Hint>();
  auto it = hints_->find(std::string(k));
  if (it == hints_->end()) return std::optional<Hint>();
  auto h = Hint::fromJson(std::string(k), nlohmann::ordered_json(*it));
  if (!h) return h.error();
  return std::optional<Hint>(std::move(*h));
}

// ---- Courses ----

Result<std::shared_ptr<const std::vector<RoutePlan>>> Repository::routes() {
  if (courses_) return courses_;
  auto text = assets_.read("routes.json");
  if (!text) {
    if (text.error().kind != ErrorKind::missing) return text.error();
    courses_ = std::make_shared<const std::vector<RoutePlan>>();
    return courses_;
  }
  auto r = parseRoutes(*text);
  if (!r) return r.error();
  courses_ = std::make_shared<const std::vector<RoutePlan>>(std::move(*r));
  return courses_;
}

// ---- Search ----

Result<std::vector<SearchHit>> Repository::search(std::string_view query) {
  if (base::utf16Length(trim(query)) < 2) return std::vector<SearchHit>();
  if (!manifest_) return Error{ErrorKind::malformed, "the manifest is not loaded"};
  if (!index_) {
    auto text = assets_.read("search_index.json");
    if (!text) return text.error();
    auto idx = SearchIndex::parse(*text, *manifest_);
    if (!idx) return idx.error();
    index_ = *idx;
  }
  return index_->search(query);
}

}  // namespace content
