#pragma once
// A calculator tab: a page of fields, switches and chips over result cards and a closing
// note. Every edit or choice calls refresh(), which re-reads the language and shows what
// the tab's calc::view function gives for the current texts.
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "calc/screen_model.h"
#include "l10n/l10n.h"
#include "ui/calc/form_kit.h"

namespace kit {
class SegmentedButton;
}

namespace ui::calc {

class TabPage : public Page {
  Q_OBJECT
 public:
  using LabelFn = std::function<std::string(const L10n &)>;
  explicit TabPage(QWidget *parent = nullptr);
  // Re-reads the language and recomputes everything from the current inputs.
  void refresh();
  L10n texts() const;
  NoteBox *closingNote() const { return note_; }

  // Building blocks, in page order.
  Field *field(const char *name, LabelFn label, const char *text, int above = 12);
  // Fields of equal width side by side, 10 apart.
  void fieldsRow(const std::vector<Field *> &fields, int above = 12);
  kit::SegmentedButton *segments(const char *name, std::function<QStringList(const L10n &)> labels,
                                 std::function<int()> selected, std::function<void(int)> choose, int above = 12);
  kit::SegmentedButton *familySwitch(std::function<::calc::Family()> get, std::function<void(::calc::Family)> set,
                                     int above = 0);
  ChoiceChips *chips(const char *name, LabelFn caption, std::function<QStringList(const L10n &)> labels,
                     std::function<int()> selected, std::function<void(int)> choose);
  CardStack *slot();
  void add(QWidget *w, int above = 12);
  void gap(int h);
  // Adds the closing note at the end; call last.
  void finish();
  // Runs on each refresh after the labels: fill the slots and the note.
  void onRefresh(std::function<void(const L10n &)> f) { update_ = std::move(f); }
  void onRelabel(std::function<void(const L10n &)> f) { relabel_.push_back(std::move(f)); }

 private:
  NoteBox *note_ = nullptr;
  std::vector<std::function<void(const L10n &)>> relabel_;
  std::function<void(const L10n &)> update_;
  bool refreshing_ = false;
};

// A new page for a tab of the calculators screen.
QWidget *makeTab(::calc::TabId id, QWidget *parent = nullptr);

}  // namespace ui::calc
