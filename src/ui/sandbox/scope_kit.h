#pragma once
// The small controls of the oscilloscope and generator panels: a knob (minus, label over
// value, plus), a segmented choice, a titled group, the 1-2-5 ladder and the channel
// colours. The panels refresh them in place from the model after every change.
#include <QFont>
#include <QFrame>
#include <QIcon>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/theme/theme.h"

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace kit {
class FlowLayout;
class Switch;
}  // namespace kit

namespace ui::sb {

// The next value of the 1, 2, 5 × 10^e ladder above (up) or below x; x must be positive.
double step125(bool up, double x);

// Scope channel colours (CH1 yellow, CH2 cyan) and the grey of a channel that is off.
inline constexpr theme::Argb kScopeCh[2] = {0xFFF5D90Au, 0xFF22D3EEu};
inline constexpr theme::Argb kScopeOff = 0xFF55657Au;
inline constexpr theme::Argb kScopeCursor = 0xFFD38CFFu;
inline constexpr theme::Argb kScopeTrig = 0xFFFF9800u;
inline constexpr theme::Argb kScopeRed = 0xFFE53935u;

// A channel's text colour: its own colour on a dark theme, a darker shade on a light one.
theme::Argb chTextColor(int index, bool dark);

inline QString qstr(const std::string &s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// A font as style-sheet properties: the application's sheet gives every widget its font,
// so a widget keeps its own only through its own sheet.
QString scopeFontCss(const QFont &f);
// Sets the font and a sheet of the font plus the extra properties.
void setSheetFont(QWidget *w, const QFont &f, const QString &extra = {});

// A named Material icon drawn as a QIcon of px pixels in one colour (for buttons that show
// an icon beside their text).
QIcon glyphIcon(std::string_view name, int px, QColor color);
// A compact outlined button, optionally with a leading icon.
QPushButton *outlinedButton(const QString &text, std::string_view icon = {}, QWidget *parent = nullptr);

// A label over a value text between a minus and a plus button; a button without an
// action is shown disabled.
class Knob : public QFrame {
 public:
  explicit Knob(const QString &label, QWidget *parent = nullptr);
  // Sets everything the knob shows; an empty action disables its button.
  void set(const QString &label, const QString &value, std::function<void()> onMinus, std::function<void()> onPlus,
           std::optional<theme::Argb> color = std::nullopt);
  QString label() const;
  QString value() const;
  QToolButton *minus() const { return minus_; }
  QToolButton *plus() const { return plus_; }

 private:
  QToolButton *minus_, *plus_;
  QLabel *label_, *value_;
  std::function<void()> onMinus_, onPlus_;
  QFont valueFont_;
  theme::Argb valueColor_ = 0;  // style sheets are dear: set only on a change
};

// A row of labelled choices with the selected one highlighted in the accent (the theme's
// primary colour when none is given). A tap on any cell, the selected one too, reports
// the cell's index.
class Seg : public QFrame {
 public:
  explicit Seg(QWidget *parent = nullptr);
  // Rebuilds the cells only when the labels differ from the present ones.
  void setOptions(const QStringList &labels);
  void setSelected(int index);
  void setAccent(std::optional<theme::Argb> accent);
  int selected() const { return selected_; }
  int count() const { return static_cast<int>(cells_.size()); }
  QPushButton *cell(int i) const { return cells_.at(static_cast<size_t>(i)); }
  QStringList labels() const { return labels_; }
  std::function<void(int)> onPicked;

 private:
  void restyle();
  QStringList labels_;
  std::vector<QPushButton *> cells_;
  int selected_ = -1;
  std::optional<theme::Argb> accent_;
};

// A titled group: an optional colour square, the title, an optional switch at the right,
// and its controls wrapped below.
class Group : public QWidget {
 public:
  Group(const QString &title, std::optional<theme::Argb> color, bool withSwitch, QWidget *parent = nullptr);
  void add(QWidget *w);
  // A help text above the controls, wrapped to the group's width.
  QLabel *addNote(const QString &text);
  kit::Switch *trailing() const { return switch_; }
  QString title() const;

 private:
  QLabel *title_;
  QVBoxLayout *box_;
  kit::Switch *switch_ = nullptr;
  kit::FlowLayout *flow_;
};

}  // namespace ui::sb
