#pragma once
// The app bar of a screen: an optional back button, the title, actions at the right and a
// thin progress line along its bottom edge.
#include <QFrame>
#include <QScrollArea>
#include <optional>

class QHBoxLayout;
class QLabel;
class QProgressBar;

namespace kit {

class IconButton;

class AppBar : public QFrame {
  Q_OBJECT
 public:
  explicit AppBar(const QString &title, QWidget *parent = nullptr);
  void setTitle(const QString &title);
  QString title() const;
  // A back button that pops the navigator holding this bar.
  void setBackButton(bool shown);
  IconButton *backButton() const { return back_; }
  void addAction(QWidget *action);
  // None hides the line; a value from 0 to 1 shows that share; a negative value shows a
  // running line of unknown length.
  void setProgress(std::optional<double> progress);

 private:
  IconButton *back_;
  QLabel *title_;
  QHBoxLayout *actions_;
  QProgressBar *progress_;
};

// Raises a screen's bar (its "elevated" property, which the style tints and underlines)
// while the area's content is scrolled under it, and lowers it at the top.
void elevateOnScroll(QWidget *bar, QAbstractScrollArea *area);

// The usual page: an app bar with a back button over a vertical scroll area that takes
// the rest of the page.
struct BarPage {
  AppBar *bar;
  QScrollArea *scroll;
};
BarPage barPage(QWidget *page);
// A page body that only shows an endless progress bar in its middle while data loads.
QWidget *loadingBody(const char *name, const char *spinnerName);

}  // namespace kit
