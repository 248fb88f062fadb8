#pragma once
// One markdown text as a column of views: selectable rich text, code blocks, figures and
// notes. Links and images go back to the owner through the context's handlers.
#include <QColor>
#include <QLabel>
#include <QPointer>
#include <QPoint>
#include <functional>
#include <memory>
#include <string>

#include "ui/reading/md_render.h"

namespace ui::widgets {
class CodeElementBuilder;
}

namespace reading {

struct CalloutColors {
  uint32_t background, bar;
};
// The notes (quotes) and warnings of the body, per brightness.
inline constexpr CalloutColors kNoteLight{0xFFEFF5FC, 0xFFC5DAF0};
inline constexpr CalloutColors kNoteDark{0xFF17202B, 0xFF31465E};
inline constexpr CalloutColors kWarnLight{0xFFFFF6E5, 0xFFFFD79A};
inline constexpr CalloutColors kWarnDark{0xFF2A2113, 0xFF6B5426};

class MdLabel;

// The text views of one reading list share a selection: a drag that starts in one view
// and ends in another selects the rest of the first, every view between and the start
// of the last, as one run of text.
class SelectionGroup {
 public:
  void add(MdLabel *label);
  // A left press in a view: the previous run is dropped, the press becomes the anchor.
  void press(MdLabel *label, QPoint local);
  // A drag from the anchor, at a global position; false when it stays in the anchor view.
  bool drag(QPoint global);
  void clear(MdLabel *except = nullptr);
  void selectAll();
  // The selected text of every view, top to bottom, blocks joined by an empty line.
  QString text() const;
  bool spans() const { return spanning_; }
  // The view under a global position, when it belongs to the group.
  MdLabel *labelAt(QPoint global) const;
  // The document position of a point in a view, by the view's own text layout.
  static int hitTest(const MdLabel *label, QPoint local);

 private:
  std::vector<QPointer<MdLabel>> labels_;
  QPointer<MdLabel> anchor_;
  int anchorPos_ = 0;
  bool spanning_ = false;
  std::vector<MdLabel *> ordered() const;
};

struct MdContext {
  MdStyle style;
  std::shared_ptr<SelectionGroup> selection;
  CalloutColors note = kNoteLight;
  std::shared_ptr<ui::widgets::CodeElementBuilder> code;
  // A tapped link's target.
  std::function<void(const QString &target)> onLink;
  // The view of an image: its address and alternative text.
  std::function<QWidget *(const std::string &src, const std::string &alt)> onImage;
  // Where a pointer went down, in global coordinates.
  std::function<void(QPoint global)> onPress;
  // The context menu of a text view at a global position.
  std::function<void(class MdLabel *label, QPoint global)> onMenu;
  // The selection of a text view may have changed (after a mouse or key release).
  std::function<void(class MdLabel *label)> onSelect;
};

// A rich-text view that reports presses and lets its owner build its context menu.
class MdLabel : public QLabel {
  Q_OBJECT
 public:
  MdLabel(const QString &html, const MdContext *ctx, QWidget *parent = nullptr);
  // The selection of the whole group when it spans views, else this view's own.
  QString groupSelectedText() const;
  // Select all: the whole reading list when the view belongs to a group.
  void selectAllText();

 protected:
  void mousePressEvent(QMouseEvent *e) override;
  void contextMenuEvent(QContextMenuEvent *e) override;
  void mouseReleaseEvent(QMouseEvent *e) override;
  void mouseMoveEvent(QMouseEvent *e) override;
  void keyPressEvent(QKeyEvent *e) override;
  void keyReleaseEvent(QKeyEvent *e) override;

 private:
  const MdContext *ctx_;
};

// The column for a markdown text; ctx must outlive the view.
QWidget *markdownView(std::string_view md, const MdContext &ctx, QWidget *parent = nullptr);
// A box with a tinted background and a bar on its left, holding child.
QWidget *calloutBox(QWidget *child, CalloutColors colors, QWidget *parent = nullptr);

}  // namespace reading
