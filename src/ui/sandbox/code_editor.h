#pragma once
// The sandbox's C editor: highlighted text, a line-number gutter, bands behind the
// executing line and the lines with errors or warnings, Tab typed as four spaces; and the
// message tile of the message list.
#include <QFrame>
#include <QTextEdit>
#include <QSyntaxHighlighter>
#include <functional>
#include <vector>

#include "board/machine.h"
#include "content/highlight.h"
#include "l10n/l10n.h"
#include "ui/kit/label_style.h"

class QLabel;
class QVariantAnimation;

namespace ui::sb {

class CHighlighter : public QSyntaxHighlighter {
 public:
  explicit CHighlighter(QTextDocument *doc);
  void setPalette(const content::CodePalette &p);

 protected:
  void highlightBlock(const QString &text) override;

 private:
  struct Run {
    int start, end;  // UTF-16 offsets in the document
    QTextCharFormat fmt;
  };
  void recompute();
  content::CodePalette palette_ = content::CodePalette::light;
  bool dirty_ = true;
  std::vector<Run> runs_;
};

using kit::fontSheet;
using kit::setLabelStyle;

// Colours of the editor frame and its bands, per theme brightness.
struct EditorColors {
  uint32_t background, border, gutter, errorBand, warnBand, currentBand;
};
const EditorColors &editorColors(bool dark);

// A QTextEdit rather than a plain-text edit: the plain layout ignores a block's line
// height, and the editor's lines stand 1.5 of the font's line apart.
class CodeEditor : public QTextEdit {
  Q_OBJECT
 public:
  explicit CodeEditor(QWidget *parent = nullptr);
  // The line height, in percent of the font's line.
  static constexpr int kLineHeightPercent = 150;
  // The text as a whole, every line at the editor's line height; no undo across it.
  void setPlainText(const QString &text);
  void appendPlainText(const QString &text);
  int blockCount() const;
  // The distance between two lines' tops, in pixels.
  qreal linePitch() const;
  // A line's band in document coordinates: the full pitch around its text.
  QRectF lineBox(const QTextBlock &b) const;
  void setDark(bool dark);
  bool dark() const { return dark_; }
  // Takes the current text scale: the font, the tab stops, the gutter and the height.
  void applyScale();
  // The line shown as current (1-based; 0 or a line outside the text marks none) and the
  // lines of error and of warning or hint messages.
  void setMarks(int current, std::vector<int> errors, std::vector<int> warnings);
  void setCurrentLine(int line);
  int currentLine() const { return current_; }
  // The band behind a line: error, else current, else warning; none is 0.
  uint32_t bandColor(int line) const;
  // The margin kept around the cursor when it is scrolled into view.
  static constexpr int kScrollPadding = 40;
  // Selects a 1-based line without its newline and takes focus.
  void goToLine(int line);
  // Scrolls the editor (with fill) or the page around it so that the cursor stands at
  // least kScrollPadding inside the visible part where there is room for that.
  void keepCursorMargin();
  // Scrolls the editor (or the page around it) so that a 1-based line stands inside the
  // same margin, without moving the cursor or the focus: Step follows the current line.
  void showLine(int line);
  // Fill: the editor takes the height it is given and scrolls inside; otherwise it is as
  // high as its text (at least 8 lines).
  void setFill(bool fill);
  bool fill() const { return fill_; }
  int naturalHeight() const;
  int gutterWidth() const;
  void paintGutter(QPaintEvent *e);

 protected:
  void keyPressEvent(QKeyEvent *e) override;
  void focusOutEvent(QFocusEvent *e) override;
  void insertFromMimeData(const QMimeData *source) override;
  void paintEvent(QPaintEvent *e) override;
  void resizeEvent(QResizeEvent *e) override;

 private:
  void applyBands();
  void keepInView(const QRect &r, bool horizontal);
  void applyLineHeight();
  QWidget *gutter_;
  CHighlighter *hl_;
  bool dark_ = false;
  bool fill_ = true;
  // Esc was the last key: the next Tab leaves the editor, another Esc goes on to the screen.
  bool escaped_ = false;
  int current_ = 0;
  std::vector<int> errors_, warnings_;
};

// The editor with its caption above the frame.
class EditorBox : public QWidget {
  Q_OBJECT
 public:
  EditorBox(CodeEditor *editor, const QString &title, QWidget *parent = nullptr);
  CodeEditor *editor() const { return editor_; }
  QLabel *title() const { return title_; }
  void setFill(bool fill);
  // The caption and the editor take the current text scale.
  void applyScale();

 private:
  CodeEditor *editor_;
  QLabel *title_;
};

// One build or run message: the kind's icon and colours, "line N: " and the text in the
// language of the interface. A tap calls onTap when the message has a line.
class MessageTile : public QFrame {
  Q_OBJECT
 public:
  MessageTile(const ::sandbox::SbMessage &message, const L10n &l10n, bool dark, std::function<void()> onTap,
              QWidget *parent = nullptr);
  static constexpr int kColorMs = 200;

  QString text() const;
  bool tappable() const { return line_ >= 1; }
  // The colour painted now; while the theme changes it moves to the new one over kColorMs.
  QColor background() const { return bg_; }
  QColor targetBackground() const { return target_; }
  bool dark() const { return dark_; }
  void setDark(bool dark);
  QVariantAnimation *colorAnimation() const { return anim_; }

 protected:
  void paintEvent(QPaintEvent *e) override;
  void mouseReleaseEvent(QMouseEvent *e) override;

 private:
  void applyStyle();
  ::sandbox::SbMessage message_;
  Lang lang_;
  bool dark_;
  int64_t line_;
  QColor bg_, target_;
  QLabel *icon_;
  QLabel *text_;
  QVariantAnimation *anim_;
  std::function<void()> onTap_;
};

}  // namespace ui::sb
