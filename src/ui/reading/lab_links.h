#pragma once
// The course and the sandbox point at each other: a section's (or subsection's) sandbox
// examples, and the sections that explain an example.
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "l10n/l10n.h"
#include "practicum/lab_links.h"
#include "sandbox/examples/examples.h"

namespace content {
class Repository;
}

namespace reading {

using practicum::labLinksForSection;
using practicum::labLinksForSub;
using practicum::labSectionsForExample;

// The sections that explain an example: its own, else those of its stand's examples.
std::vector<std::string> labTheorySections(const practicum::LinkMap &m, const std::optional<std::string> &exampleId,
                                           sandbox::Stand stand);

struct LabLinksL10n : L10n {
  explicit LabLinksL10n(const L10n &t) : L10n(t) {}
  std::string labTry() const { return s("Попробовать в лаборатории", "Try it in the Lab"); }
  std::string labTryAbout() const {
    return s("Пример откроется на стенде с готовым кодом и приборами; «назад» вернёт сюда",
             "The example opens on its bench with the code and instruments set up; Back returns here");
  }
  std::string labTryOne(const std::string &title) const {
    return s("Попробовать в лаборатории: ", "Try it in the Lab: ") + title;
  }
  std::string labTheory() const { return s("Теория", "Theory"); }
  std::string labSection(const std::string &label) const { return s("Раздел ", "Section ") + label; }
};

// Pushes the sandbox on an example, telling it the section it came from.
void openLabExample(QWidget *context, const sandbox::SandboxExample &example, const std::string &from);

// The flask button of a section's app bar or a subsection heading.
class LabIconButton : public QToolButton {
  Q_OBJECT
 public:
  LabIconButton(std::vector<sandbox::SandboxExample> examples, std::string from, std::optional<uint32_t> color,
                bool compact, QWidget *parent = nullptr);
  const std::vector<sandbox::SandboxExample> &examples() const { return examples_; }

 private:
  std::vector<sandbox::SandboxExample> examples_;
  std::string from_;
};

// "Try it in the Lab" after the last block of a section with examples.
QWidget *labTryBlock(const std::vector<sandbox::SandboxExample> &examples, const std::string &from, uint32_t color,
                     QWidget *parent = nullptr);

// The sandbox app bar's way back to the sections that explain the loaded example. Hidden
// when there is no app or no section to offer.
class LabTheoryButton : public QToolButton {
  Q_OBJECT
 public:
  // links: the practicum's when null.
  LabTheoryButton(std::optional<std::string> exampleId, sandbox::Stand stand, std::optional<std::string> from,
                  bool wide, QWidget *parent = nullptr, const practicum::LinkMap *links = nullptr);
  // The labels offered, at most 4, each with a section in the manifest.
  const std::vector<std::string> &labels() const { return labels_; }
  // Runs the choice of one label: back to the section it came from, or a new section screen.
  void open(const std::string &label);

 private:
  std::vector<std::string> labels_;
  std::optional<std::string> from_;
};

}  // namespace reading
