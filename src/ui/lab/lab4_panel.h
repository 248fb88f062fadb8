#pragma once
// The side panel of the lab 4..7 stands: the header, the stand's section, the watch box
// of program variables and the chips into the course. Widgets live as long as the panel
// and are refreshed from the models after every run slice and edit; they are made anew
// only when a section's shape changes.
#include <QColor>
#include <QFrame>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "board/stand.h"
#include "l10n/l10n.h"
#include "sandbox/panels/lab4_panel.h"
#include "ui/kit/wrap_label.h"

class QLabel;
class QVBoxLayout;

namespace sandbox {
class Board;
class Lab4Bench;
class Scope;
}  // namespace sandbox

namespace sandbox_lab4 {

class Lab4Panel;

// A section of a later lab stand with widgets of its own (a key grid, a logic trace).
class Lab4Section : public QWidget {
 public:
  using QWidget::QWidget;
  virtual void refresh() = 0;
};

class Lab4Panel : public QFrame {
  Q_OBJECT
 public:
  struct Source {
    sandbox::Lab4Bench *bench = nullptr;
    sandbox::Board *board = nullptr;
    sandbox::Scope *scope = nullptr;
    std::optional<std::string> exampleId;
  };
  using SourceFn = std::function<Source()>;
  using OnSection = std::function<std::function<void()>(const std::string &label)>;

  Lab4Panel(sandbox::Lab4Bench &bench, sandbox::Board &board, sandbox::Scope &scope, const L10n &l10n,
            std::function<void()> onChanged, OnSection onSection, std::optional<std::string> exampleId,
            QWidget *parent = nullptr);
  // Reads bench, board, scope and example afresh at every refresh (the sandbox session's).
  Lab4Panel(SourceFn source, const L10n &l10n, std::function<void()> onChanged, OnSection onSection,
            QWidget *parent = nullptr);

  void refresh();
  // Every edit: the model catches up, the change, the scope drops its sweeps, onChanged.
  void set(const std::function<void()> &change);

  QColor accent() const;
  bool ru() const { return l10n_.lang == Lang::ru; }
  const L10n &l10n() const { return l10n_; }
  Ctx ctx() const;

  // Helpers for every section.
  static QWidget *title(const QString &text);
  static QWidget *row(const QString &label, QWidget *control);
  static QLabel *line(const QString &label, const QString &value, const QColor &color, const QString &note = {});
  static void setLine(QLabel *l, const QString &label, const QString &value, const QColor &color, const QString &note);
  static QLabel *muted(const QString &text);
  // Choosing any chip, also the selected one, calls onSelect with its index.
  static QWidget *chips(const QStringList &items, int current, std::function<void(int)> onSelect, const QColor &accent);
  QWidget *plot(std::vector<std::vector<double>> series, std::optional<double> lo = std::nullopt,
                std::optional<double> hi = std::nullopt, const QStringList &legend = {});
  QWidget *watch();
  QWidget *sections();

  // The stand bodies: the rows of the stepper, motor and bus sections (the accent colour
  // is resolved when the rows are drawn).
  std::vector<Row> encStep(const QColor &accent) const;
  std::vector<Row> pid(const QColor &accent) const;
  std::vector<Row> modbus(const QColor &accent) const;

  // Sections of the later lab stands with widgets of their own; without one a stand shows
  // the rows its view model registered.
  using SectionFactory = std::function<Lab4Section *(Lab4Panel &, const QColor &accent)>;
  static void registerSection(std::vector<sandbox::Stand> stands, SectionFactory factory);

  // What the section shows now (tests).
  const std::vector<Row> &rows() const { return rows_; }

 private:
  void build();
  void refreshSection();
  void refreshWatch();
  void refreshLinks();
  QWidget *rowWidget(size_t i, const QColor &acc);
  std::string shape(const std::vector<Row> &rows) const;

  SourceFn source_;
  L10n l10n_;
  std::function<void()> onChanged_;
  OnSection onSection_;
  Source src_;

  QVBoxLayout *sectionBox_ = nullptr;
  QWidget *watchHolder_ = nullptr;
  QWidget *linksHolder_ = nullptr;
  QLabel *headerIcon_ = nullptr;
  QLabel *headerName_ = nullptr;
  Lab4Section *custom_ = nullptr;
  std::vector<Row> rows_;
  std::string shape_;
  std::vector<std::function<void(const Row &)>> updaters_;
  // The label of each row that is a log line (null for the others).
  std::vector<QLabel *> logLabels_;
  // The log line's text; its shape (what it lays out as) with `shape`.
  QString logHtml(const Row &n, const QColor &acc, bool shape = false) const;
  // One for every panel's log: the lines of a stand look alike from Run to Run.
  static const std::shared_ptr<kit::WrapLabel::Table> &logSizes();
  void moveLog();
  // A log line's label, from those made with the panel while they last.
  kit::WrapLabel *makeLogLabel(QWidget *parent = nullptr);
  kit::WrapLabel *logLabel();
  std::vector<kit::WrapLabel *> logPool_;
  std::vector<std::string> watchNames_;
  std::vector<QLabel *> watchValues_;
  std::vector<std::string> links_;
  sandbox::Stand builtFor_ = sandbox::Stand::leds;
  bool built_ = false;
};

}  // namespace sandbox_lab4
