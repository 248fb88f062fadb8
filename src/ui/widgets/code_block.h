#pragma once
// A fenced code block of a section: selectable, scrolling sideways, never wrapped,
// highlighted when its language is "c", with a copy button in the top right corner.
#include <QColor>
#include <QFont>
#include <QWidget>
#include <string>
#include <string_view>

#include "content/highlight.h"

class QTextEdit;

namespace kit {
class IconButton;
}

namespace ui::widgets {

class CodeBlock : public QWidget {
  Q_OBJECT
 public:
  CodeBlock(std::string code, std::string language, const content::CodePalette &palette, const QFont &textStyle,
            const QColor &background, QWidget *parent = nullptr);
  const std::string &code() const { return code_; }
  const std::string &language() const { return language_; }
  QTextEdit *view() const { return view_; }
  kit::IconButton *copyButton() const { return copy_; }
  // Puts the whole code on the clipboard and says so for a second.
  void copy();
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent *e) override;

 private:
  std::string code_, language_;
  QColor background_;
  QTextEdit *view_;
  kit::IconButton *copy_;
};

// The markdown renderer's builder for the element tag "code".
class CodeElementBuilder {
 public:
  CodeElementBuilder(content::CodePalette palette, QFont textStyle, QColor background)
      : palette_(palette), font_(std::move(textStyle)), background_(background) {}
  // A CodeBlock for a fenced block; null for inline code, which the renderer draws itself.
  CodeBlock *visitElementAfter(std::string_view classAttr, std::string_view text, QWidget *parent = nullptr) const;

 private:
  content::CodePalette palette_;
  QFont font_;
  QColor background_;
};

}  // namespace ui::widgets
