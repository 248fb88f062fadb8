#pragma once
// The calculators' form kit: the scrolling page, input fields and drop-downs, choice
// chips, result cards and notes, all tinted with the accent of the subtree they sit in.
// Widgets stay alive; each tab refreshes them from its calc::view model.
#include <QColor>
#include <QFrame>
#include <QScrollArea>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "calc/views.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace kit {
class ChipGroup;
}

namespace ui::calc {

// The accent of a subtree: set on a root widget, read by every kit widget below it.
void setAccent(QWidget *root, QColor accent);
// The nearest accent above w; the theme's primary colour when there is none.
QColor accentOf(const QWidget *w);
// The style sheet of a subtree with this accent (fields, notes, chips, segments).
QString calcStyle(QColor accent);
QColor alpha(QColor c, double opacity);
// A Material icon drawn in a colour, for buttons that take a QIcon.
QIcon glyphIcon(const char *name, QColor color, int px);
inline QString qs(const std::string &s) { return QString::fromStdString(s); }

// The page of a tab: a vertical scroll list at most 960 wide, centred.
class Page : public QScrollArea {
  Q_OBJECT
 public:
  explicit Page(QWidget *parent = nullptr);
  QVBoxLayout *column() const { return col_; }
  QWidget *body() const { return body_; }

 protected:
  void resizeEvent(QResizeEvent *e) override;
  void keyPressEvent(QKeyEvent *e) override;

 private:
  QWidget *body_;
  QVBoxLayout *col_;
};

// A single-line input with its label above the text; every user edit sends edited().
class Field : public QFrame {
  Q_OBJECT
 public:
  explicit Field(const QString &text, QWidget *parent = nullptr);
  QLineEdit *edit() const { return edit_; }
  QLabel *label() const { return label_; }
  void setLabel(const QString &label);
  std::string text() const;
  // Replaces the text without sending edited().
  void setText(const std::string &text);

 signals:
  void edited();

 protected:
  bool eventFilter(QObject *o, QEvent *e) override;

 private:
  QLabel *label_;
  QLineEdit *edit_;
};

// An outlined drop-down with a floating label; chosen(i) only when the user picks.
class DropField : public QFrame {
  Q_OBJECT
 public:
  explicit DropField(QWidget *parent = nullptr);
  QComboBox *box() const { return box_; }
  void setLabel(const QString &label);
  // Replaces the items when they differ and shows the index.
  void setItems(const std::vector<std::string> &items, int index);

 signals:
  void chosen(int index);

 private:
  QLabel *label_;
  QComboBox *box_;
};

// A caption over a wrapping row of one-of-many chips; tapping any chip sends chosen(i).
class ChoiceChips : public QWidget {
  Q_OBJECT
 public:
  explicit ChoiceChips(QWidget *parent = nullptr);
  void setCaption(const QString &caption);
  void setOptions(const QStringList &labels, int selected);
  kit::ChipGroup *group() const { return group_; }

 signals:
  void chosen(int index);

 private:
  QLabel *caption_;
  QVBoxLayout *col_;
  kit::ChipGroup *group_ = nullptr;
};

// The explanation box: an icon, an optional formula heading and the text.
class NoteBox : public QFrame {
  Q_OBJECT
 public:
  explicit NoteBox(QWidget *parent = nullptr);
  void setText(const std::string &text);
  QString heading() const;
  QString body() const;

 private:
  QLabel *heading_, *body_;
};

// How the list lines of a card look: the GPIO pin list or the register fields.
enum class LineStyle { pins, fields };

// One result card shown from a view::Card; rebuilt only when its shape changes.
class CardView : public QFrame {
  Q_OBJECT
 public:
  explicit CardView(QWidget *parent = nullptr);
  void setCard(const ::calc::view::Card &card, LineStyle lines = LineStyle::pins);
  // A widget kept under the items (a button); owned by the card.
  void setFooter(QWidget *w);
  // Every text of the card in order, for tests and the clipboard.
  QStringList texts() const;
  const ::calc::view::Card &card() const { return card_; }
  // The widget of item i (a QLabel for a text item); null when out of range.
  QWidget *itemWidget(int i) const { return i >= 0 && i < int(itemWidgets_.size()) ? itemWidgets_[size_t(i)] : nullptr; }

 protected:
  void paintEvent(QPaintEvent *e) override;

 private:
  QLabel *title_;
  QVBoxLayout *items_;
  QWidget *footer_ = nullptr;
  std::string shape_;
  ::calc::view::Card card_;
  std::vector<QWidget *> itemWidgets_;
};

// A run of cards at one place of a page, each with its section heading when it has one.
class CardStack : public QWidget {
  Q_OBJECT
 public:
  explicit CardStack(QWidget *parent = nullptr);
  void setCards(const std::vector<::calc::view::Card> &cards, LineStyle lines = LineStyle::pins);
  int count() const;
  CardView *card(int i) const;
  void setShowHeadings(bool on) { headings_ = on; }

 private:
  QVBoxLayout *col_;
  std::vector<QLabel *> heads_;
  std::vector<CardView *> cards_;
  bool headings_ = true;
  int count_ = 0;
};

// Every card text under w, in order (tests).
QStringList cardTexts(const QWidget *w);

}  // namespace ui::calc
