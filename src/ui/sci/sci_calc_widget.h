#pragma once
// The scientific calculator on screen: a thin painter of SciCalcViewState. Every
// decision lives in the state; this view draws what it gives and forwards input.
#include <QColor>
#include <QPointer>
#include <QRectF>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "sci/view/sci_calc_view.h"
#include "ui/theme/theme.h"
#include "ui/kit/bottom_sheet.h"
#include "ui/kit/navigator.h"

class QVBoxLayout;
class QLineEdit;

namespace ui::sci {

// Pieces of the textbook display laid out and painted; with a null painter only measured.
struct NatBox {
  double w = 0, asc = 0, desc = 0;
};
NatBox natLayout(class QPainter *p, const std::vector<NatPiece> &pieces, double x, double baseline, double size,
                 int weight);

// One expression in the textbook form, scaled down to fit its width and height.
class NatLabel : public QWidget {
  Q_OBJECT
 public:
  NatLabel(std::vector<NatPiece> pieces, double size, QColor color, Qt::Alignment align, QWidget *parent = nullptr);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  // Where the expression is drawn: scaled down to the label's width and height.
  QRectF inkRect() const;

 protected:
  void paintEvent(QPaintEvent *) override;

 private:
  std::vector<NatPiece> pieces_;
  double size_;
  QColor color_;
  Qt::Alignment align_;
};

class SciCalcView;

// The input line: the text with its exponents raised, the caret, and the physical keyboard.
class SciInputLine : public QWidget {
  Q_OBJECT
 public:
  SciInputLine(SciCalcView *view, double size, QWidget *parent = nullptr);
  QSize sizeHint() const override;
  // Shown in the empty line.
  void setPlaceholder(const QString &text) {
    placeholder_ = text;
    update();
  }
  QString placeholder() const { return placeholder_; }

 protected:
  void paintEvent(QPaintEvent *) override;
  void keyPressEvent(QKeyEvent *e) override;
  void mousePressEvent(QMouseEvent *) override;

 private:
  SciCalcView *view_;
  double size_;
  QString placeholder_;
};

class SciCalcView : public QWidget {
  Q_OBJECT
 public:
  // store may be null: nothing is kept. maxHeight: the height the host gives, or none.
  SciCalcView(bool ru, QColor accent, bool dark, std::optional<double> maxHeight, base::PrefStore *store,
              QWidget *parent = nullptr);
  ~SciCalcView() override;

  SciCalcViewState &state() { return *st_; }
  QColor accent() const { return accent_; }
  // Brings the widgets up to the state after an operation.
  void refresh();
  // Calls an operation of the state and refreshes.
  template <class F>
  void act(F &&f) {
    f(*st_);
    refresh();
  }
  SciInputLine *input() const { return input_; }
  // The host's height changed: the keypad is fitted to the new one.
  void setMaxHeight(std::optional<double> h);
  kit::BottomSheet *openSheet() const { return sheet_; }
  QColor ink(SciInk i) const;
  QColor color(const SciColor &c) const;
  // The colours every part of the view paints with: the application's scheme, or the
  // calculator's own dark theme when its host puts it there.
  const theme::ColorScheme &scheme() const;
  void setSciTheme(bool on);

 protected:
  void resizeEvent(QResizeEvent *e) override;
  void showEvent(QShowEvent *e) override;

 private:
  void rebuild();
  QWidget *modeBar();
  QWidget *statusRow(const std::vector<SciFlag> &flags, const std::optional<std::string> &copyText);
  QWidget *resultLine(const SciResultLine &r);
  QWidget *compDisplay();
  QWidget *padDisplay(bool wide);
  QWidget *baseDisplay();
  QWidget *baseControls();
  QWidget *eqnPanel();
  QWidget *chipsRow(bool wide);
  QWidget *keypad(const SciLayout &lay);
  QWidget *historyPanel();
  void syncSheet();
  QWidget *sheetContent();
  void fillHelp(QVBoxLayout *list, const QString &query);
  void carryRequests();
  void measureLater();

  std::unique_ptr<SciCalcViewState> st_;
  QColor accent_;
  bool dark_;
  std::optional<theme::ColorScheme> sciScheme_;
  int builtRev_ = -1;
  int builtWidth_ = -1;
  int prevWidth_ = -1;  // the width of the build before the last one
  int focusSeen_ = 0;
  int scrollSeen_ = 0;
  std::optional<std::string> clipSeen_;
  std::optional<std::string> noticeSeen_;
  QWidget *body_ = nullptr;
  QVBoxLayout *outer_ = nullptr;
  QWidget *column_ = nullptr;
  QWidget *keypad_ = nullptr;
  SciInputLine *input_ = nullptr;
  std::vector<QLineEdit *> coefEdits_;
  QPointer<kit::BottomSheet> sheet_;
  SciSheet sheetKind_ = SciSheet::none;
  QVBoxLayout *sheetBody_ = nullptr;
  bool measurePending_ = false;
};

}  // namespace ui::sci
