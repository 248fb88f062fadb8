#pragma once
// The sandbox's ways out: course references that open a section page above the sandbox,
// and the feedback remark about the stand and example on screen.
#include <QPushButton>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "board/stand.h"
#include "l10n/l10n.h"
#include "ui/services/links.h"

namespace content {
class Repository;
}

namespace ui::sb {

// The section label a course reference names: the text before its first "." ("22г.3"
// gives "22г"), the whole text when it has no point.
std::string sectionLabelOf(std::string_view ref);

using SectionAction = std::function<void()>;
using SectionLinkFn = std::function<SectionAction(const std::string &ref)>;

// The application's repository (that of the nearest App), or none.
content::Repository *appRepository();
// An action that pushes the section page for the reference above context, scrolled to the
// reference's subsection when it names one, or none when there is no loaded repository
// or no section has the reference's label.
SectionAction sectionLink(QWidget *context, content::Repository *repo, std::string_view ref);
// sectionLink bound to a context and repository: what the task card and the lab panels get.
SectionLinkFn sectionLinker(QWidget *context, content::Repository *repo);

// A text button "Section 5.3" that opens the reference's section; hidden while the
// reference is empty or names no section.
class CourseLink : public QPushButton {
  Q_OBJECT
 public:
  CourseLink(const L10n &l10n, const std::string &ref, SectionLinkFn link, QWidget *parent = nullptr);
  void setReference(const std::string &ref);
  const std::string &reference() const { return ref_; }

 private:
  Lang lang_;
  SectionLinkFn link_;
  std::string ref_;
  SectionAction action_;
};

// Where a sandbox remark comes from: "Lab: " and the stand's name, then " — " and the
// example's title when the example id names one of the stand's catalogue examples.
std::string remarkWhere(const L10n &l10n, sandbox::Stand stand, const std::optional<std::string> &exampleId);
links::RemarkRequest remarkRequest(const L10n &l10n, sandbox::Stand stand, const std::optional<std::string> &exampleId);
// Opens the feedback page about the sandbox.
void remark(QWidget *context, const L10n &l10n, sandbox::Stand stand, const std::optional<std::string> &exampleId);

}  // namespace ui::sb
