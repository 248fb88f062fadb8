#pragma once
// The sandbox's C editor: highlighted text, a line-number gutter with the current line
// marked, Tab typed as four spaces.
#include <QPlainTextEdit>
#include <QSyntaxHighlighter>
#include <vector>

#include "content/highlight.h"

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

class CodeEditor : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit CodeEditor(QWidget *parent = nullptr);
  void setDark(bool dark);
  // The line shown as current in the gutter (1-based; 0 none).
  void setCurrentLine(int line);
  // Selects a 1-based line without its newline and takes focus.
  void goToLine(int line);
  int gutterWidth() const;
  void paintGutter(QPaintEvent *e);

 protected:
  void keyPressEvent(QKeyEvent *e) override;
  void resizeEvent(QResizeEvent *e) override;

 private:
  QWidget *gutter_;
  CHighlighter *hl_;
  int current_ = 0;
};

}  // namespace ui::sb
