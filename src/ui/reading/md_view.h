#pragma once
// One markdown text as a column of views: selectable rich text, code blocks, figures and
// notes. Links and images go back to the owner through the context's handlers.
#include <QColor>
#include <QLabel>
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

struct MdContext {
  MdStyle style;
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

 protected:
  void mousePressEvent(QMouseEvent *e) override;
  void contextMenuEvent(QContextMenuEvent *e) override;
  void mouseReleaseEvent(QMouseEvent *e) override;
  void keyReleaseEvent(QKeyEvent *e) override;

 private:
  const MdContext *ctx_;
};

// The column for a markdown text; ctx must outlive the view.
QWidget *markdownView(std::string_view md, const MdContext &ctx, QWidget *parent = nullptr);
// A box with a tinted background and a bar on its left, holding child.
QWidget *calloutBox(QWidget *child, CalloutColors colors, QWidget *parent = nullptr);

}  // namespace reading
