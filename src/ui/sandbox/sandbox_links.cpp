/*
 * Turns course references into actions that open a section page, and describes the stand and
 * example for a feedback remark. The part of a reference before its first point finds the section;
 * the rest names the subsection. The lookup runs when the action is made, and an empty action
 * means no section, which hides a CourseLink. The navigator is looked up only when the action
 * runs.
 */
#include "ui/sandbox/sandbox_links.h"

#include <QPointer>

#include "base/utf.h"
#include "content/repository.h"
#include "sandbox/examples/examples.h"
#include "sandbox/texts/sandbox_texts.h"
#include "ui/app/app_state.h"
#include "ui/kit/navigator.h"
#include "ui/reading/lab_links.h"
#include "ui/screens/screens.h"

namespace ui::sb {

namespace {
QString q(const std::string &s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
}  // namespace

std::string sectionLabelOf(std::string_view ref) {
  const size_t dot = ref.find('.');
  return std::string(dot == std::string_view::npos ? ref : ref.substr(0, dot));
}

// Null without an App, which sectionLink takes as having nothing to link to.
content::Repository *appRepository() {
  AppState *app = App::instance();
  return app ? &app->repo() : nullptr;
}

SectionAction sectionLink(QWidget *context, content::Repository *repo, std::string_view ref) {
  if (!repo || !repo->loaded()) return {};
  // For "57a.3" in Latin the label is "57a"; the subsection is then put together from the
  // section's own label and ".3", so the page gets the manifest's spelling.
  const std::string label = sectionLabelOf(ref);
  // Both an empty reference and one that starts with a point give an empty label.
  if (label.empty()) return {};
  const content::Section *sec = repo->sectionByLabel(label);
  if (!sec) {
    // The English panels write a section's letter in Latin ("57a.3" for "57а.3").
    for (const content::Section &x : repo->manifest().sections)
      if (content::latinLabels(x.label()) == label) sec = &x;
  }
  if (!sec) return {};
  // "8.4" opens section 8 at its subsection 8.4.
  std::string sub = label.size() < ref.size() ? sec->label() + std::string(ref.substr(label.size())) : std::string();
  // The context is held weakly, so an action that outlives its widget does nothing. repo is a
  // plain pointer and must outlive the action.
  return [ctx = QPointer<QWidget>(context), repo, id = sec->id, sub = std::move(sub)] {
    kit::Navigator *nav = ctx ? kit::Navigator::of(ctx) : nullptr;
    if (!nav) return;
    screens::ScreenArgs a;
    a.repo = repo;
    a.sectionId = id;
    a.sub = sub;
    nav->push(screens::make(screens::ScreenId::section, a));
  };
}

SectionLinkFn sectionLinker(QWidget *context, content::Repository *repo) {
  // With the context gone, sectionLink may still find the section, but the action it returns does
  // nothing.
  return [ctx = QPointer<QWidget>(context), repo](const std::string &ref) -> SectionAction {
    return sectionLink(ctx, repo, ref);
  };
}

CourseLink::CourseLink(const L10n &l10n, const std::string &ref, SectionLinkFn link, QWidget *parent)
    : QPushButton(parent), lang_(l10n.lang), link_(std::move(link)) {
  setProperty("kit", "text");
  setCursor(Qt::PointingHandCursor);
  connect(this, &QPushButton::clicked, this, [this] {
    // Copy: opening a page may rebuild whatever holds this link.
    if (SectionAction a = action_) a();
  });
  ref_ = "\x01";  // differs from any reference, so the first set takes effect
  setReference(ref);
}

void CourseLink::setReference(const std::string &ref) {
  // The same reference again keeps the action found before, even an empty one, without a new
  // lookup.
  if (ref == ref_) return;
  ref_ = ref;
  action_ = ref.empty() || !link_ ? SectionAction{} : link_(ref);
  reading::LabLinksL10n t{L10n(lang_)};
  // Only the text shown changes its letters; ref_ and the lookup keep the reference as given.
  setText(q(t.labSection(lang_ == Lang::ru ? ref : base::latinLabels(ref))));
  setVisible(static_cast<bool>(action_));
}

std::string remarkWhere(const L10n &l10n, sandbox::Stand stand, const std::optional<std::string> &exampleId) {
  SandboxL10n t(l10n);
  std::string where = t.sandbox() + ": " + t.standName(stand);
  if (exampleId) {
    for (const sandbox::SandboxExample &e : sandbox::examplesFor(stand)) {
      // Only this stand's examples are searched, so an id from another stand leaves the stand's
      // name alone.
      if (e.id != *exampleId) continue;
      where += " — " + (l10n.lang == Lang::ru ? e.titleRu : e.titleEn);
      break;
    }
  }
  return where;
}

// Builds the request without opening anything; remark hands it on to openRemark.
links::RemarkRequest remarkRequest(const L10n &l10n, sandbox::Stand stand, const std::optional<std::string> &exampleId) {
  links::RemarkRequest r;
  r.source = "sandbox";
  r.where = remarkWhere(l10n, stand, exampleId);
  return r;
}

void remark(QWidget *context, const L10n &l10n, sandbox::Stand stand, const std::optional<std::string> &exampleId) {
  links::openRemark(context, l10n, remarkRequest(l10n, stand, exampleId));
}

}  // namespace ui::sb
