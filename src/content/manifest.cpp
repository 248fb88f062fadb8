#include "content/manifest.h"

#include <cctype>
#include <cmath>

#include "base/utf.h"
#include "content/json_read.h"

namespace content {

using namespace detail;

bool englishUi = false;
std::unordered_map<std::string, std::string> Part::enNames;

const std::string &Section::title() const { return englishUi && !titleEn.empty() ? titleEn : titleRu; }

std::string Section::label() const { return letter ? *letter : std::to_string(number); }

std::string Section::shownLabel() const { return shownLabels(label()); }

std::string latinLabels(std::string_view text) { return base::latinLabels(text); }

std::string shownLabels(std::string_view text) { return englishUi ? latinLabels(text) : std::string(text); }

int Section::readingMinutes() const {
  int64_t m = chars <= 0 ? 0 : (chars / 1100 + (chars % 1100 != 0 ? 1 : 0));
  if (m < 1) m = 1;
  if (m > 999) m = 999;
  return static_cast<int>(m);
}

const std::string &Part::name() const { return englishUi && !titleEn.empty() ? titleEn : title; }

const std::string &Track::shortName() const { return englishUi && !shortEn.empty() ? shortEn : shortRu; }

int64_t Manifest::sectionCount() const {
  int64_t n = 0;
  for (const auto &s : sections) n += s.number < 900 ? 1 : 0;
  return n;
}

int64_t Manifest::appendixCount() const { return static_cast<int64_t>(sections.size()) - sectionCount(); }

int64_t Manifest::pages() const {
  if (pdfPages >= 1) return pdfPages;
  // Integer rounding, halves away from zero.
  int64_t q = chars / 1800, r = chars % 1800;
  if (r >= 900) ++q;
  if (r <= -900) --q;
  return q;
}

namespace {
bool digits(std::string_view s, size_t at, size_t n) {
  if (at + n > s.size()) return false;
  for (size_t i = at; i < at + n; ++i)
    if (!isdigit(static_cast<unsigned char>(s[i]))) return false;
  return true;
}
}  // namespace

std::string Manifest::updatedStamp() const {
  const std::string &g = generated;
  if (!(digits(g, 0, 4) && g.size() > 4 && g[4] == '-' && digits(g, 5, 2) && g.size() > 7 && g[7] == '-' && digits(g, 8, 2)))
    return g;
  std::string out = g.substr(8, 2) + "." + g.substr(5, 2) + "." + g.substr(0, 4);
  if (g.size() > 10 && g[10] == 'T' && digits(g, 11, 2) && g.size() > 13 && g[13] == ':' && digits(g, 14, 2))
    out += " " + g.substr(11, 2) + ":" + g.substr(14, 2);
  return out;
}

const Section *Manifest::byId(std::string_view id) const {
  int i = indexOf(id);
  return i < 0 ? nullptr : &sections[i];
}

int Manifest::indexOf(std::string_view id) const {
  if (byId_.size() == 0 && !sections.empty()) {
    for (size_t i = 0; i < sections.size(); ++i)
      if (sections[i].id == id) return static_cast<int>(i);
    return -1;
  }
  auto it = byId_.find(std::string(id));
  return it == byId_.end() ? -1 : it->second;
}

void Manifest::index() {
  byId_.clear();
  for (size_t i = 0; i < sections.size(); ++i) byId_.emplace(sections[i].id, static_cast<int>(i));
}

std::vector<const Part *> Manifest::partsOf(std::string_view trackKey) const {
  std::vector<const Part *> out;
  for (const auto &p : parts)
    if (trackKey.empty() || p.track == trackKey) out.push_back(&p);
  return out;
}

int64_t Manifest::sectionsIn(std::string_view trackKey) const {
  int64_t n = 0;
  for (const Part *p : partsOf(trackKey)) n += static_cast<int64_t>(p->sections.size());
  return n;
}

Result<Manifest> parseManifest(std::string_view jsonText) {
  auto parsed = parseJson(jsonText, "manifest.json");
  if (!parsed) return parsed.error();
  const Json &root = *parsed;
  try {
    requireObject(root, "manifest");
    Manifest m;
    m.version = text(root, "version", "manifest");
    m.generated = text(root, "generated", "manifest");
    if (const Json *stats = field(root, "stats")) {
      requireObject(*stats, "manifest.stats");
      m.chars = integer(*stats, "chars", "stats");
      m.pdfPages = integer(*stats, "pdf_pages", "stats");
    }
    if (const Json *parts = optList(root, "parts", "manifest")) {
      for (const auto &p : *parts) {
        requireObject(p, "part");
        Part part;
        part.title = text(p, "title", "part");
        part.titleEn = text(p, "title_en", "part");
        part.sections = textList(p, "sections", "part");
        part.track = text(p, "track", "part");
        m.parts.push_back(std::move(part));
      }
    }
    if (const Json *tracks = optList(root, "tracks", "manifest")) {
      for (const auto &t : *tracks) {
        requireObject(t, "track");
        Track track;
        track.key = text(t, "key", "track");
        auto title = optText(t, "title", "track");
        optText(t, "title_en", "track");
        optList(t, "parts", "track");
        track.shortRu = text(t, "short", "track", title ? *title : std::string());
        track.shortEn = text(t, "short_en", "track");
        m.tracks.push_back(std::move(track));
      }
    }
    if (const Json *sections = optList(root, "sections", "manifest")) {
      for (const auto &s : *sections) {
        requireObject(s, "section");
        Section sec;
        sec.id = requiredText(s, "id", "section");
        std::string ctx = "section " + sec.id;
        sec.file = requiredText(s, "file", ctx);
        sec.number = integer(s, "number", ctx);
        sec.letter = optText(s, "letter", ctx);
        sec.part = text(s, "part", ctx);
        sec.track = text(s, "track", ctx);
        sec.titleRu = text(s, "title", ctx);
        sec.titleEn = text(s, "title_en", ctx);
        sec.level = text(s, "level", ctx);
        sec.tags = textList(s, "tags", ctx);
        sec.mcu = textList(s, "mcu", ctx);
        optText(s, "updated", ctx);
        sec.chars = integer(s, "chars", ctx);
        if (const Json *subs = optList(s, "subsections", ctx)) {
          for (const auto &sub : *subs) {
            requireObject(sub, ctx + ".subsection");
            Subsection ss;
            ss.title = text(sub, "title", ctx + ".subsection");
            optText(sub, "num", ctx + ".subsection");
            sec.subsections.push_back(std::move(ss));
          }
        }
        m.sections.push_back(std::move(sec));
      }
    }
    m.index();
    return m;
  } catch (const std::exception &e) {
    return malformed("manifest.json", e);
  }
}

}  // namespace content
