#pragma once
// The course manifest ("manifest.json") and the records made from it. Records are
// immutable after loading and shared by reference for the life of the process.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "content/result.h"

namespace content {

// True while the interface language is English. The root state sets it at start and
// on every language change; title getters and the search read it.
extern bool englishUi;

// Every Cyrillic letter of a section label, or of a text's "36л.2"-style references, in the
// Latin of the section ids ("4в" → "4v", "22ж" → "22zh"); other text unchanged.
std::string latinLabels(std::string_view text);
// A text's section numbers as the interface shows them: latinLabels while it is English.
std::string shownLabels(std::string_view text);

struct Subsection {
  std::string title;
};

struct Section {
  std::string id;
  std::string file;  // Russian body under "content/"
  int64_t number = 0;
  std::optional<std::string> letter;
  std::string part;  // the Russian title of its part
  std::string track;
  std::string titleRu;
  std::string titleEn;
  std::string level;
  std::vector<std::string> tags;
  std::vector<std::string> mcu;
  int64_t chars = 0;
  std::vector<Subsection> subsections;

  // titleEn while the interface is English and it is not empty, else titleRu.
  const std::string &title() const;
  // The letter when present (even empty), else the number in decimal.
  std::string label() const;
  // The label as the interface shows it: in English its Cyrillic letter in Latin ("36л" → "36l",
  // as in the section's id). Lookups keep using label().
  std::string shownLabel() const;
  bool hasEn() const { return !titleEn.empty(); }
  // chars / 1100 rounded up, held within 1..999.
  int readingMinutes() const;
};

struct Part {
  std::string title;  // Russian, starts with the Roman numeral and "."
  std::string titleEn;
  std::vector<std::string> sections;  // ids
  std::string track;

  const std::string &name() const;
  // Russian title → English title, filled by Repository::load.
  static std::unordered_map<std::string, std::string> enNames;
};

struct Track {
  std::string key;
  std::string shortRu;
  std::string shortEn;
  // `short` in the model's own terms; a C++ keyword, hence the longer name.
  const std::string &shortName() const;
};

struct Manifest {
  std::string version;
  std::string generated;
  int64_t chars = 0;
  int64_t pdfPages = 0;
  std::vector<Part> parts;
  std::vector<Track> tracks;
  std::vector<Section> sections;

  int64_t sectionCount() const;   // sections numbered below 900
  int64_t appendixCount() const;  // the rest
  // pdfPages when 1 or more, else chars / 1800 rounded half away from zero.
  int64_t pages() const;
  // "DD.MM.YYYY" or "DD.MM.YYYY HH:MM" from a generated "YYYY-MM-DD[THH:MM…]";
  // any other text unchanged.
  std::string updatedStamp() const;

  // The first section with this id, in manifest order.
  const Section *byId(std::string_view id) const;
  // Index of byId in `sections`, or -1.
  int indexOf(std::string_view id) const;
  // All parts for the empty key, else those of that track, in manifest order.
  std::vector<const Part *> partsOf(std::string_view trackKey) const;
  // The number of section ids listed by partsOf(trackKey).
  int64_t sectionsIn(std::string_view trackKey) const;

  // Builds the id lookup; called once after the lists are filled.
  void index();

 private:
  std::unordered_map<std::string, int> byId_;
};

// Parses the manifest text strictly: any value of the wrong type fails the read.
Result<Manifest> parseManifest(std::string_view json);

}  // namespace content
