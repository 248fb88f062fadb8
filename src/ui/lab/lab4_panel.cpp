/*
 * Builds the side panel of a lab stand and keeps it in step with the models. refresh() fetches the
 * models through the source function, has build() lay the panel out when the stand is a new one,
 * then updates the section, the watch box and the course links in turn. A section is either a
 * registered widget that refreshes itself or a list of rows, each made by rowWidget() with an
 * updater closure that later writes new values into the same widgets. rows_, updaters_, logLabels_
 * and the section's layout share one index per row, so they must be reordered together. Edits made
 * in the rows go back through set().
 */
#include "ui/lab/lab4_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <map>

#include "base/utf.h"
#include "board/board.h"
#include "lab/lab4_bench.h"
#include "sandbox/texts/sandbox_texts.h"
#include "sandbox/texts/lab4_texts.h"
#include "ui/kit/controls.h"
#include "ui/kit/flow_layout.h"
#include "ui/kit/icons.h"
#include "ui/lab/lab4_draw.h"
#include "ui/kit/label_style.h"
#include "ui/kit/wrap_label.h"
#include "ui/kit/row_match.h"
#include "ui/kit/settle.h"
#include "ui/sandbox/stand_look.h"
#include "ui/theme/style.h"

namespace sandbox_lab4 {

namespace {

QString q(const std::string &s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
// The alpha goes out as a fraction with three decimals, so an accent at a quarter opacity ends in
// 0.250. html() below drops the alpha altogether, which is why translucent fills must come through
// here.
QString css(const QColor &c) {
  return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'f', 3);
}
// Rich text takes plain #RRGGBB colours.
QString html(const QColor &c) { return c.name(QColor::HexRgb); }
const theme::ColorScheme &scheme() { return theme::current().scheme; }
QColor variant() { return QColor::fromRgba(scheme().onSurfaceVariant); }

QFont sans(double px, int weight = QFont::Normal) { return theme::sansFont(px, theme::currentScale(), weight); }

// Every panel's labels and readouts of a kind are made alike: a text of a shape measured
// before, in this panel or another (the next example, the next Run), is not laid out again.
// Never freed: the fonts they hold must not outlive the application.
const std::shared_ptr<kit::WrapLabel::Table> &labelSizes() {
  static const auto *t = new std::shared_ptr<kit::WrapLabel::Table>(kit::WrapLabel::newTable());
  return *t;
}
// A table of its own for what line() makes: those labels share one font, margin, text format and
// wrapping, while label() serves many fonts.
const std::shared_ptr<kit::WrapLabel::Table> &lineSizes() {
  static const auto *t = new std::shared_ptr<kit::WrapLabel::Table>(kit::WrapLabel::newTable());
  return *t;
}

QLabel *label(const QString &text, const QFont &font, const QColor &color, bool wrap = false) {
  auto *l = new kit::WrapLabel(text);
  l->shareSizes(labelSizes());
  // The font goes into the style sheet too, or the application's sheet would win.
  kit::setLabelStyle(l, font, color.rgba());
  l->setWordWrap(wrap);
  return l;
}

// A widget with `top` units of space above `w`.
QWidget *spaced(QWidget *w, int top) {
  // The caller gets the outer box, not `w`. Code that needs the inner widget has to search for it,
  // as the title row does with findChild.
  auto *box = new QWidget;
  auto *v = new QVBoxLayout(box);
  v->setContentsMargins(0, top, 0, 0);
  v->setSpacing(0);
  v->addWidget(w);
  return box;
}

std::map<sandbox::Stand, Lab4Panel::SectionFactory> &factories() {
  // A local static is constructed on the first call, so sections may be registered from other
  // files' static initialisers whatever order those run in.
  static std::map<sandbox::Stand, Lab4Panel::SectionFactory> m;
  return m;
}

class Divider : public QWidget {
 public:
  Divider() { setFixedHeight(18); }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setPen(QPen(QColor::fromRgba(scheme().outlineVariant), 1));
    // A pen one unit wide centred on 9.5 covers y from 9 to 10, which at scale 1 is one whole
    // pixel row near the middle of the 18 high widget.
    p.drawLine(QPointF(0, 9.5), QPointF(width(), 9.5));
  }
};

// All three texts are escaped, so a "<" in a label or value shows as a character and cannot open a
// tag. An empty note adds no span and no leading spaces.
QString lineHtml(const QString &lab, const QString &value, const QColor &color, const QString &note) {
  QString h = QStringLiteral("<span style=\"color:%1\">%2: </span><span style=\"font-family:'DejaVu Sans Mono'; "
                             "font-weight:700; color:%3\">%4</span>")
                  .arg(html(variant()), lab.toHtmlEscaped(), html(color), value.toHtmlEscaped());
  if (!note.isEmpty())
    h += QStringLiteral("<span style=\"color:%1\">&nbsp;&nbsp;%2</span>").arg(html(variant()), note.toHtmlEscaped());
  return h;
}

}  // namespace

// ---------------- helpers ----------------

QWidget *Lab4Panel::title(const QString &text) { return spaced(label(text, sans(12.5, 700), QColor::fromRgba(scheme().onSurface), true), 10); }

QWidget *Lab4Panel::row(const QString &text, QWidget *control) {
  auto *w = new QWidget;
  auto *h = new QHBoxLayout(w);
  h->setContentsMargins(0, 8, 0, 0);
  h->setSpacing(0);
  QLabel *l = label(text, sans(12.5), variant(), true);
  // One scaled width for the label column makes the controls of successive rows start at the same
  // x. Longer labels wrap inside it instead of pushing the control aside.
  l->setFixedWidth(theme::scaled(104, theme::currentScale()));
  h->addWidget(l, 0, Qt::AlignVCenter);
  h->addWidget(control, 1);
  return w;
}

// The whole HTML is compared, so a change of colour or note counts as much as a change of value,
// and an identical readout costs no new layout. Any QLabel will do; one that is not a WrapLabel
// just takes the text without a shape.
void Lab4Panel::setLine(QLabel *l, const QString &lab, const QString &value, const QColor &color, const QString &note) {
  const QString h = lineHtml(lab, value, color, note);
  if (l->text() == h) return;
  // A readout measured by its shape: the value's digits are all as wide in its monospaced run.
  if (auto *w = dynamic_cast<kit::WrapLabel *>(l)) {
    // For example 12.5 and 37.9 both become 00.0 and share one measure, while 112.5 becomes 000.0
    // and is measured on its own. Signs, points and letters stay, since they do affect the width.
    QString zeros = value;
    for (QChar &c : zeros)
      if (c.isDigit()) c = QLatin1Char('0');
    w->setText(h, lineHtml(lab, zeros, color, note));
  } else {
    l->setText(h);
  }
}

QLabel *Lab4Panel::line(const QString &lab, const QString &value, const QColor &color, const QString &note) {
  auto *l = new kit::WrapLabel;
  l->shareSizes(lineSizes());
  l->setTextFormat(Qt::RichText);
  l->setWordWrap(true);
  kit::setLabelStyle(l, sans(12.5));
  l->setContentsMargins(0, 3, 0, 0);
  // Filled last, once the format, font, margins and shared table are in place, so that the first
  // text is already handled under the settings it will keep.
  setLine(l, lab, value, color, note);
  return l;
}

QLabel *Lab4Panel::muted(const QString &text) {
  QLabel *l = label(text, sans(11.5), variant(), true);
  l->setContentsMargins(0, 6, 0, 0);
  return l;
}

QWidget *Lab4Panel::chips(const QStringList &items, int current, std::function<void(int)> onSelect,
                          const QColor &accent) {
  auto *w = new QWidget;
  auto *flow = new kit::FlowLayout(w, 6, 6);
  flow->setContentsMargins(0, 0, 0, 0);
  QColor fill = accent;
  // Only the fill is made translucent, on a copy; the border keeps the accent as it was passed.
  fill.setAlphaF(0.25);
  for (int i = 0; i < items.size(); ++i) {
    auto *c = new kit::Chip(items[i], kit::Chip::Kind::choice, w);
    c->setObjectName(QStringLiteral("lab4Chip"));
    // An index outside the list, such as -1, leaves every chip unchecked.
    c->setChecked(i == current);
    c->setStyleSheet(QStringLiteral("QPushButton[kit=\"chip\"]:checked { background: %1; border-color: %2; color: %3; }")
                         .arg(css(fill), css(accent), css(QColor::fromRgba(scheme().onSurface))));
    // The clicked chip may toggle itself off, so all chips under `w` are set again to leave just
    // this one checked. With `w` as the connection's context the handler goes away with the row.
    // onSelect comes last because the edit may lead to a refresh of the panel.
    QObject::connect(c, &QPushButton::clicked, w, [onSelect, i, c, w] {
      // The look follows the model at the next refresh, not the click.
      for (auto *o : w->findChildren<kit::Chip *>()) o->setChecked(o == c);
      if (onSelect) onSelect(i);
    });
    flow->addWidget(c);
  }
  return w;
}

QWidget *Lab4Panel::plot(std::vector<std::vector<double>> series, std::optional<double> lo, std::optional<double> hi,
                         const QStringList &legend) {
  auto *w = new QWidget;
  auto *v = new QVBoxLayout(w);
  v->setContentsMargins(0, 6, 0, 0);
  v->setSpacing(4);
  const bool dark = theme::current().dark();
  const QString empty = q(SandboxLab4L10n(l10n_).l4NoData());
  // The closure in the paint box shares ownership of the painter, so the moved series live as long
  // as something may still draw them.
  auto shared = std::make_shared<TrendPainter>(std::move(series), scheme(), dark, empty, lo, hi);
  auto *box = new PaintBox([shared](QPainter &p, QSizeF s) { shared->paint(p, s); });
  // rowWidget() finds the box by this name to give it new painters; the two strings must stay
  // equal.
  box->setObjectName("lab4Plot");
  box->setFixedHeight(110);
  v->addWidget(box);
  if (!legend.isEmpty()) {
    auto *lw = new QWidget;
    auto *flow = new kit::FlowLayout(lw, 12, 4);
    flow->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < legend.size(); ++i) {
      auto *entry = new QWidget;
      auto *h = new QHBoxLayout(entry);
      h->setContentsMargins(0, 0, 0, 0);
      h->setSpacing(4);
      auto *bar = new QFrame;
      bar->setFixedSize(14, 3);
      // Entry i takes series colour i, so the order of the legend decides which colour each name
      // gets.
      bar->setStyleSheet(QStringLiteral("background: %1;").arg(css(seriesColor(size_t(i), dark))));
      h->addWidget(bar, 0, Qt::AlignVCenter);
      h->addWidget(label(legend[i], sans(11), variant()));
      flow->addWidget(entry);
    }
    v->addWidget(lw);
  }
  return w;
}

// ---------------- the panel ----------------

Lab4Panel::Lab4Panel(sandbox::Lab4Bench &bench, sandbox::Board &board, sandbox::Scope &scope, const L10n &l10n,
                     std::function<void()> onChanged, OnSection onSection, std::optional<std::string> exampleId,
                     QWidget *parent)
    : Lab4Panel([&bench, &board, &scope, exampleId] { return Source{&bench, &board, &scope, exampleId}; }, l10n,
                std::move(onChanged), std::move(onSection), parent) {}

// The source is called from within this constructor, by refresh(), so it must be ready to run by
// then. If it yields no bench or board, the panel stays unbuilt until a later refresh finds them.
// The constructor above wraps plain references in such a source, so its bench, board and scope
// have to outlive the panel.
Lab4Panel::Lab4Panel(SourceFn source, const L10n &l10n, std::function<void()> onChanged, OnSection onSection,
                     QWidget *parent)
    : QFrame(parent), source_(std::move(source)), l10n_(l10n), onChanged_(std::move(onChanged)),
      onSection_(std::move(onSection)) {
  setObjectName("lab4Panel");
  const auto &th = theme::current();
  setStyleSheet(QStringLiteral("QFrame#lab4Panel { background: %1; border: 1px solid %2; border-radius: 12px; }")
                    .arg(theme::cssColor(th.card), theme::cssColor(th.cardBorder)));
  refresh();
}

// Dereferences both pointers without a check: call it only once the source has given a bench and a
// board, as refresh() makes sure before it goes on.
Ctx Lab4Panel::ctx() const { return Ctx{*src_.bench, *src_.board, ru()}; }

// With no board yet, the stepper stand's colour stands in, so this may be called at any time.
QColor Lab4Panel::accent() const {
  const auto b = theme::current().dark() ? theme::Brightness::dark : theme::Brightness::light;
  return QColor::fromRgba(ui::sb::standLook(src_.board ? src_.board->stand : sandbox::Stand::encStep, b).color);
}

// The source is asked again because the models may have been replaced since the last refresh. A
// scope is required here, though refresh() does without one; if any of the three is missing,
// `change` is not run and onChanged_ is not passed on.
void Lab4Panel::set(const std::function<void()> &change) {
  src_ = source_();
  if (!src_.bench || !src_.board || !src_.scope) return;
  // The qualified name is needed: inside the class a bare set() would find this member instead of
  // the free function.
  sandbox_lab4::set(*src_.bench, *src_.board, *src_.scope, change, onChanged_);
}

void Lab4Panel::build() {
  // A widget holds one layout at a time, so the old one must go before the new one is made.
  // Deleting it leaves the child widgets alive, hence the loop that follows.
  delete layout();
  for (QWidget *w : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
    // Deletion waits for the event loop, since a rebuild can be reached from a signal of one of
    // these very widgets, for instance a chip's click that goes through set(). Hiding them keeps
    // the old widgets from showing beside the new ones until then.
    w->hide();
    w->deleteLater();
  }
  custom_ = nullptr;
  // The updaters and label lists hold raw pointers into the widgets just discarded, so they are
  // emptied before anything can call them. Emptying shape_, watchNames_ and links_ as well makes
  // the refresh steps that follow see a difference and fill the new holders.
  logPool_.clear();
  rows_.clear();
  updaters_.clear();
  logLabels_.clear();
  shape_.clear();
  watchNames_.clear();
  watchValues_.clear();
  links_.clear();

  auto *v = new QVBoxLayout(this);
  v->setContentsMargins(12, 10, 12, 12);
  v->setSpacing(0);
  auto *head = new QHBoxLayout;
  head->setSpacing(8);
  const auto look = ui::sb::standLook(src_.board->stand,
                                      theme::current().dark() ? theme::Brightness::dark : theme::Brightness::light);
  headerIcon_ = label(ui::sb::standIconGlyph(look.icon), kit::iconFont(18), accent());
  headerName_ = label(q(SandboxL10n(l10n_).standName(src_.board->stand)), sans(13.5, 700),
                      QColor::fromRgba(scheme().onSurface));
  headerName_->setObjectName("lab4PanelName");
  head->addWidget(headerIcon_);
  head->addWidget(headerName_, 1);
  v->addLayout(head);

  auto *section = new QWidget;
  section->setObjectName("lab4Section");
  sectionBox_ = new QVBoxLayout(section);
  sectionBox_->setContentsMargins(0, 0, 0, 0);
  sectionBox_->setSpacing(0);
  v->addWidget(section);
  // The factory is looked up once per build. A stand with no entry, an empty function or a factory
  // that returns null ends up with the row section.
  if (auto it = factories().find(src_.board->stand); it != factories().end() && it->second) {
    custom_ = it->second(*this, accent());
    if (custom_) sectionBox_->addWidget(custom_);
  }
  // The bus's log shows its ten newest entries. Their labels are made, styled and polished
  // with the panel, and the fonts of a line laid out once, so the frame that brings the
  // first entries only fills them in; until then they stay hidden, outside the layout.
  if (!custom_ && src_.board->stand == sandbox::Stand::modbus) {
    Row sample;
    sample.time = "0.0";
    sample.sender = "MCU";
    sample.bytes = "01 03 00 00 00 02 C4 0B";
    sample.value = "0";
    for (int k = 0; k < 10; ++k) {
      kit::WrapLabel *l = makeLogLabel(section);
      l->ensurePolished();
      if (k == 0) {
        l->setText(logHtml(sample, accent()));
        l->heightForWidth(theme::scaled(300, theme::currentScale()));
        l->clear();
      }
      // The labels belong to the section from the start, so those never taken from the pool are
      // still deleted with it.
      logPool_.push_back(l);
    }
  }

  watchHolder_ = new QWidget;
  auto *wv = new QVBoxLayout(watchHolder_);
  wv->setContentsMargins(0, 0, 0, 0);
  v->addWidget(watchHolder_);
  linksHolder_ = new QWidget;
  auto *lv = new QVBoxLayout(linksHolder_);
  lv->setContentsMargins(0, 0, 0, 0);
  v->addWidget(linksHolder_);
  v->addStretch(1);
  // Recorded at the end for refresh(), which builds again only when the board's stand differs from
  // this one.
  builtFor_ = src_.board->stand;
  built_ = true;
}

// Gives one newline-ended key per row; equal keys mean that the old widgets can show the new row.
// A row labelled Mode with choices A and B and no tips yields its kind number followed by
// 2:Mode:|A|B. Current values, the chosen index and the slider position stay out, because updaters
// write those in place. Log entries leave their label out too, so they are interchangeable.
std::string Lab4Panel::shape(const std::vector<Row> &rows) const {
  std::string s;
  for (const Row &r : rows) {
    s += std::to_string(int(r.kind)) + (r.slider ? "s" : "") + (r.logEntry ? "e" : "") +
         std::to_string(r.choices.size()) + ":" + (r.logEntry || r.kind == PanelKind::plot ? "" : r.label) + ":" +
         (r.kind == PanelKind::plot ? std::to_string(r.series.size()) : "");
    // What a row's widgets are made with and its updater does not change.
    if (r.kind == PanelKind::row && !r.logEntry) {
      for (const std::string &c : r.choices) s += "|" + c;
      if (r.choices.empty())
        s += ":" + std::to_string(r.min) + ":" + std::to_string(r.max) + ":" + std::to_string(r.divisions) +
             (r.knobButtons ? "b" : "");
      for (const std::string &t : r.tips) s += "|" + t;
    }
    if (r.kind == PanelKind::plot)
      for (const std::string &l : r.legend) s += "|" + l;
    s += "\n";
  }
  return s;
}

QString Lab4Panel::logHtml(const Row &n, const QColor &acc, bool shape) const {
  // The shape: the time's digits (all as wide) and the bytes' hex digits (monospaced) as zeros.
  auto zeros = [shape](std::string s, bool hex) {
    // A time of 12.3 becomes 00.0 and the bytes 01 03 C4 0B become 00 00 00 00. The sender and the
    // value are left as they are: they are set in the proportional font, where different letters
    // differ in width.
    if (shape)
      for (char &ch : s)
        if ((ch >= '0' && ch <= '9') || (hex && ((ch >= 'A' && ch <= 'F') || (ch >= 'a' && ch <= 'f')))) ch = '0';
    return s;
  };
  // The role colours only the value on the second line; a role not named here falls to the plain
  // text colour.
  const QColor c = n.role == Role::accent   ? acc
                   : n.role == Role::error  ? QColor::fromRgba(scheme().error)
                   : n.role == Role::orange ? QColor::fromRgba(0xFFE65100)
                   : n.role == Role::muted  ? variant()
                                            : QColor::fromRgba(scheme().onSurface);
  return QStringLiteral("<span style=\"color:%1\">%2 </span><b>%3 → </b><span style=\"font-family:'DejaVu Sans "
                        "Mono'\">%4</span><br><span style=\"color:%5\">%6</span>")
      .arg(html(variant()), q(zeros(n.time, false)).toHtmlEscaped(), q(n.sender).toHtmlEscaped(),
           q(zeros(n.bytes, true)).toHtmlEscaped(), html(c), q(n.value).toHtmlEscaped());
}

const std::shared_ptr<kit::WrapLabel::Table> &Lab4Panel::logSizes() {
  static const auto *t = new std::shared_ptr<kit::WrapLabel::Table>(kit::WrapLabel::newTable());
  return *t;
}

// Without a parent the label is owned by nobody until the section's layout takes it in; the pool
// passes the section instead.
kit::WrapLabel *Lab4Panel::makeLogLabel(QWidget *parent) {
  auto *l = new kit::WrapLabel(QString(), parent);
  l->setTextFormat(Qt::RichText);
  l->setWordWrap(true);
  kit::setLabelStyle(l, sans(11.5));
  l->setContentsMargins(0, 4, 0, 0);
  // The log's lines, all made alike, share their measures: a new line of a shape measured
  // before is not laid out again.
  l->shareSizes(logSizes());
  return l;
}

// Once the pool has run out, each further entry gets a label made on the spot. Labels dropped when
// the shape changes do not come back to the pool.
kit::WrapLabel *Lab4Panel::logLabel() {
  if (logPool_.empty()) return makeLogLabel();
  kit::WrapLabel *l = logPool_.back();
  logPool_.pop_back();
  return l;
}

// Must run after rows_ has the new entries and before the updaters write them, because it
// recognises a line by the old text still in its label. It only saves layout work: when no shift
// is found, the updaters simply rewrite each label where it stands.
void Lab4Panel::moveLog() {
  // The log's newest line is on top, so every new entry moves each line down a row: the
  // labels move with their lines and only the new lines' labels take new text, which a
  // word-wrapped label lays out anew, and the panel with it.
  size_t a = 0;
  while (a < logLabels_.size() && !logLabels_[a]) ++a;
  // From a to b is the unbroken run of rows that were log lines and still are. Rows outside it are
  // not touched.
  size_t b = a;
  while (b < logLabels_.size() && b < rows_.size() && logLabels_[b] && rows_[b].logEntry) ++b;
  const size_t n = b - a;
  if (n < 2) return;
  const QColor acc = accent();
  std::vector<QString> now(n);
  for (size_t i = 0; i < n; ++i) now[i] = logHtml(rows_[a + i], acc);
  // The same text on top is taken to mean that nothing has arrived, so no shift is searched for.
  if (logLabels_[a]->text() == now[0]) return;
  // Finds the smallest shift k at which the old lines reappear k rows lower. With old lines D C B
  // A and new lines F E D C, k = 1 fails as D is not E, and k = 2 fits. The labels of B and A go
  // to the top, giving B A D C, and the updaters then write F and E into them.
  for (size_t k = 1; k < n; ++k) {
    bool moved = true;
    for (size_t i = 0; i + k < n && moved; ++i) moved = logLabels_[a + i]->text() == now[i + k];
    if (!moved) continue;
    for (size_t j = 0; j < k; ++j) {
      // The last label is taken first and each goes in at a, so the k moved labels keep their
      // order among themselves. The row index serves as the layout index because every row is one
      // layout item.
      QLabel *l = logLabels_[b - 1 - j];
      sectionBox_->removeWidget(l);
      sectionBox_->insertWidget(int(a), l);
    }
    // The same rotation is applied to labels and updaters, so that index i still names one row in
    // the layout and in both vectors.
    std::rotate(logLabels_.begin() + ptrdiff_t(a), logLabels_.begin() + ptrdiff_t(b - k), logLabels_.begin() + ptrdiff_t(b));
    std::rotate(updaters_.begin() + ptrdiff_t(a), updaters_.begin() + ptrdiff_t(b - k), updaters_.begin() + ptrdiff_t(b));
    return;
  }
}

// Every path adds exactly one updater, and a log row also leaves its label last in logLabels_;
// refreshSection() picks both up from the back. The controls' handlers keep the index i and look
// the row up when they fire, so they act on the newest rows_ and need their row to stay at that
// index.
QWidget *Lab4Panel::rowWidget(size_t i, const QColor &acc) {
  const Row &r = rows_[i];
  auto roleColor = [this, acc](Role role) {
    switch (role) {
      case Role::accent: return acc;
      case Role::error: return QColor::fromRgba(scheme().error);
      case Role::orange: return QColor::fromRgba(0xFFE65100);
      case Role::muted: return variant();
      default: return QColor::fromRgba(scheme().onSurface);
    }
  };
  switch (r.kind) {
    case PanelKind::title: {
      QWidget *w = title(q(r.label));
      // title() returns the spacing box, so the label to update is looked up inside it.
      auto *l = w->findChild<QLabel *>();
      updaters_.push_back([l](const Row &n) { l->setText(q(n.label)); });
      return w;
    }
    case PanelKind::muted: {
      QLabel *l = muted(q(r.label));
      updaters_.push_back([l](const Row &n) {
        if (l->text() != q(n.label)) l->setText(q(n.label));
      });
      return l;
    }
    // Nothing to update, but an empty updater is still added to keep one per row.
    case PanelKind::divider: updaters_.push_back([](const Row &) {}); return new Divider;
    case PanelKind::plot: {
      QStringList legend;
      for (const auto &s : r.legend) legend << q(s);
      QWidget *w = plot(r.series, r.lo, r.hi, legend);
      auto *box = static_cast<PaintBox *>(w->findChild<QWidget *>("lab4Plot"));
      const bool dark = theme::current().dark();
      // Each update swaps in a painter with the new series and limits. The legend is not rebuilt
      // here: its names are part of the row's shape, so a change there makes a new widget.
      updaters_.push_back([box, dark](const Row &n) {
        auto shared = std::make_shared<TrendPainter>(n.series, scheme(), dark, q(n.emptyText), n.lo, n.hi);
        box->setPainter([shared](QPainter &p, QSizeF s) { shared->paint(p, s); });
      });
      return w;
    }
    case PanelKind::row: {
      // Choices take precedence: a row that has any becomes chips, and its slider fields are not
      // used.
      if (!r.choices.empty()) {
        QStringList items;
        for (const auto &c : r.choices) items << q(c);
        QWidget *c = chips(items, r.chosen, [this, i](int k) {
          set([this, i, k] {
            if (i < rows_.size() && rows_[i].choose) rows_[i].choose(k);
          });
        }, acc);
        // The k-th chip found is choice k, as children are listed in the order they were created.
        // setChecked() does not emit clicked, so following the model does not start another edit.
        updaters_.push_back([c](const Row &n) {
          const auto list = c->findChildren<kit::Chip *>();
          for (int k = 0; k < list.size(); ++k) list[k]->setChecked(k == n.chosen);
        });
        return row(q(r.label), c);
      }
      // A slider row, with the knob's buttons on the knob.
      auto *ctl = new QWidget;
      auto *h = new QHBoxLayout(ctl);
      h->setContentsMargins(0, 0, 0, 0);
      h->setSpacing(4);
      // The button's direction, -1 or 1, is handed to the row's click function and also picks the
      // object name. The helper captures by reference and is used only within this call; the click
      // handler copies what it needs.
      auto button = [&](const char *icon, int dir, const std::string &tip) {
        auto *b = new QToolButton;
        kit::setIconFont(b, 18);
        b->setText(kit::iconGlyph(icon));
        b->setToolTip(q(tip));
        b->setAutoRaise(true);
        b->setObjectName(dir < 0 ? "lab4Back" : "lab4Fwd");
        connect(b, &QToolButton::clicked, this, [this, i, dir] {
          set([this, i, dir] {
            if (i < rows_.size() && rows_[i].click) rows_[i].click(dir);
          });
        });
        return b;
      };
      if (r.knobButtons) h->addWidget(button("chevron_left", -1, r.tips.size() > 0 ? r.tips[0] : std::string()));
      auto *slider = new kit::ValueSlider(r.min, r.max, r.divisions);
      slider->setObjectName("lab4Slider");
      // Set before valueChanged is connected, so the starting position is not sent back to the
      // model as an edit.
      slider->setValue(r.at);
      // The application's slider look, in the stand's accent.
      slider->slider()->setStyleSheet(
          QStringLiteral("QSlider::groove:horizontal { height: 4px; background: %1; border-radius: 2px; }\n"
                         "QSlider::sub-page:horizontal { background: %2; border-radius: 2px; }\n"
                         "QSlider::handle:horizontal { background: %2; width: 18px; height: 18px; margin: -7px 0; "
                         "border-radius: 9px; }")
              .arg(css(QColor::fromRgba(scheme().secondaryContainer)), css(acc)));
      // The value stands in the box at the right.
      slider->label()->hide();
      h->addWidget(slider, 1);
      connect(slider, &kit::ValueSlider::valueChanged, this, [this, i](double v) {
        set([this, i, v] {
          if (i < rows_.size() && rows_[i].slide) rows_[i].slide(v);
        });
      });
      if (r.knobButtons) h->addWidget(button("chevron_right", 1, r.tips.size() > 1 ? r.tips[1] : std::string()));
      QFont mono(kMono);
      mono.setPixelSize(theme::scaled(r.knobButtons ? 12 : 12.5, theme::currentScale()));
      QLabel *value = label(q(r.value), mono, QColor::fromRgba(scheme().onSurface));
      value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      // A minimum width keeps the slider from changing length each time a short value gains or
      // loses a digit.
      value->setMinimumWidth(r.knobButtons ? 62 : 64);
      value->setObjectName("lab4SliderValue");
      h->addWidget(value);
      // The formatter ignores the number it is given and returns the model's own text, so both
      // places show the same wording.
      slider->setFormatter([text = q(r.value)](double) { return text; });
      updaters_.push_back([slider, value](const Row &n) {
        // While the handle is held down it stays under the user's hand; only the text follows the
        // model. Otherwise the position is set with signals blocked, or each refresh would call
        // set() and count as an edit.
        if (!slider->slider()->isSliderDown()) {
          const QSignalBlocker block(slider);
          slider->setValue(n.at);
        }
        slider->setFormatter([text = q(n.value)](double) { return text; });
        if (value->text() != q(n.value)) value->setText(q(n.value));
      });
      return row(q(r.label), ctl);
    }
    default: break;
  }
  // Lines and log entries.
  if (r.logEntry) {
    kit::WrapLabel *l = logLabel();
    auto fill = [this, acc](kit::WrapLabel *l, const Row &n) {
      const QString h = logHtml(n, acc);
      // The real text is what gets compared and shown; the zeroed version is passed only as the
      // shape to measure by.
      if (l->text() != h) l->setText(h, logHtml(n, acc, true));
    };
    fill(l, r);
    updaters_.push_back([l, fill](const Row &n) { fill(l, n); });
    // Pads with nulls up to the newest updater, so that the label lands on its own row's index.
    logLabels_.resize(updaters_.size(), nullptr);
    logLabels_.back() = l;
    return l;
  }
  QLabel *l = line(q(r.label), q(r.value), roleColor(r.role), q(r.note));
  updaters_.push_back([l, roleColor](const Row &n) { setLine(l, q(n.label), q(n.value), roleColor(n.role), q(n.note)); });
  return l;
}

void Lab4Panel::refreshSection() {
  if (custom_) {
    custom_->refresh();
    return;
  }
  std::vector<Row> rows = sectionRows(ctx());
  std::string s = shape(rows);
  // An unchanged shape takes the short path at the end, where widgets stay and only values are
  // written. The count is compared as well, since every row needs its updater there.
  if (s != shape_ || updaters_.size() != rows.size()) {
    // The rows whose shape stays keep their widgets, in order (a line that comes above the
    // others leaves them as they are; a control only in its own place: it reaches its row by
    // that place); the others are made anew.
    auto lines = [](const std::string &t) {
      std::vector<std::string> out;
      for (size_t from = 0, end; (end = t.find('\n', from)) != std::string::npos; from = end + 1)
        out.push_back(t.substr(from, end - from));
      return out;
    };
    std::vector<QWidget *> old;
    for (int k = 0; k < sectionBox_->count(); ++k) old.push_back(sectionBox_->itemAt(k)->widget());
    // If the old keys, widgets and updaters do not match in number, each old key is replaced by
    // one that no row can have, as real keys begin with the kind's number. All rows are then made
    // anew.
    std::vector<std::string> oldKeys = lines(shape_);
    const std::vector<std::string> keys = lines(s);
    // Rows not known by their shape keep nothing.
    if (oldKeys.size() != old.size() || updaters_.size() != old.size() || logLabels_.size() > old.size())
      oldKeys.assign(old.size(), std::string(1, '\x1f'));
    logLabels_.resize(old.size(), nullptr);
    // was[i] is the old index whose widget new row i takes over, or negative for none. If a line
    // is added on top, a slider goes from row 2 to row 3, but its handler would still reach
    // rows_[2]; the loop below therefore has such a moved control made again.
    std::vector<int> was = kit::matchRows(oldKeys, keys);
    for (size_t i = 0; i < was.size(); ++i)
      if (was[i] >= 0 && (size_t(was[i]) != i && rows[i].kind == PanelKind::row)) was[i] = -1;
    std::vector<QWidget *> widgets = kit::carried(was, old);
    std::vector<std::function<void(const Row &)>> updaters = kit::carried(was, updaters_);
    std::vector<QLabel *> logs = kit::carried(was, logLabels_);
    while (QLayoutItem *it = sectionBox_->takeAt(0)) delete it;
    // Emptying the layout freed only its items. The widgets are still there, so the kept ones can
    // be added again in their new order while the rest are discarded here.
    kit::dropUnkept(was, old);
    // Stored before the loop because rowWidget() reads its row from rows_.
    rows_ = std::move(rows);
    shape_ = std::move(s);
    updaters_.clear();
    logLabels_.clear();
    const QColor acc = accent();
    for (size_t i = 0; i < rows_.size(); ++i) {
      if (was[i] < 0) {
        widgets[i] = rowWidget(i, acc);
        // Both vectors are emptied before each call to rowWidget(), so the entry at the back can
        // only belong to this row. The results gather in local vectors and replace the members
        // once all rows are done.
        updaters[i] = std::move(updaters_.back());
        logs[i] = logLabels_.empty() ? nullptr : logLabels_.back();
        updaters_.clear();
        logLabels_.clear();
      } else {
        // A kept widget still shows the old row's values, so its updater runs at once.
        updaters[i](rows_[i]);
      }
      sectionBox_->addWidget(widgets[i]);
    }
    kit::showAdded(sectionBox_);
    updaters_ = std::move(updaters);
    logLabels_ = std::move(logs);
    return;
  }
  rows_ = std::move(rows);
  // The order matters: rows_ already holds the new entries, while the labels still carry the old
  // text that moveLog() compares.
  moveLog();
  for (size_t i = 0; i < rows_.size(); ++i) updaters_[i](rows_[i]);
}

QWidget *Lab4Panel::watch() {
  const std::vector<WatchEntry> entries = watchEntries(*src_.bench);
  // The pointers are collected anew for the box being built, and refreshWatch() writes to those
  // from then on. With no entries the result is a bare widget, so the caller always has something
  // to add.
  watchValues_.clear();
  if (entries.empty()) return new QWidget;
  const SandboxLab4L10n t(l10n_);
  const auto &cs = scheme();
  auto *box = new QFrame;
  box->setObjectName("lab4Watch");
  QColor bg = QColor::fromRgba(cs.secondaryContainer);
  bg.setAlphaF(0.45);
  box->setStyleSheet(QStringLiteral("QFrame#lab4Watch { background: %1; border-radius: 8px; }").arg(css(bg)));
  auto *v = new QVBoxLayout(box);
  v->setContentsMargins(10, 8, 10, 8);
  v->setSpacing(2);
  const QColor on = QColor::fromRgba(cs.onSecondaryContainer);
  v->addWidget(label(q(t.l4Watch() + " — " + t.l4WatchHint()), sans(11.5), on, true));
  auto *flowW = new QWidget;
  auto *flow = new kit::FlowLayout(flowW, 14, 2);
  flow->setContentsMargins(0, 0, 0, 0);
  for (const WatchEntry &e : entries) {
    auto *entry = new QWidget;
    auto *h = new QHBoxLayout(entry);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    h->addWidget(label(q(e.name + " = "), sans(12.5), on));
    QFont mono(kMono);
    mono.setPixelSize(theme::scaled(12.5, theme::currentScale()));
    mono.setBold(true);
    QLabel *val = label(q(e.value), mono, accent());
    val->setObjectName("lab4WatchValue");
    watchValues_.push_back(val);
    h->addWidget(val);
    flow->addWidget(entry);
  }
  v->addWidget(flowW);
  return spaced(box, 8);
}

void Lab4Panel::refreshWatch() {
  std::vector<std::string> names = src_.bench->watch;
  // A new box is made only when the list of watched names changes, in content or order. Otherwise
  // the values alone are rewritten, matched by position, which is why the order has to be the
  // same.
  if (names != watchNames_) {
    for (QWidget *w : watchHolder_->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
      w->hide();
      w->deleteLater();
    }
    watchHolder_->layout()->addWidget(watch());
    kit::showAdded(watchHolder_->layout());
    watchNames_ = std::move(names);
    return;
  }
  const std::vector<WatchEntry> entries = watchEntries(*src_.bench);
  for (size_t i = 0; i < entries.size() && i < watchValues_.size(); ++i)
    if (watchValues_[i]->text() != q(entries[i].value)) watchValues_[i]->setText(q(entries[i].value));
}

QWidget *Lab4Panel::sections() {
  const SandboxLab4L10n t(l10n_);
  auto *w = new QWidget;
  w->setObjectName("lab4Links");
  auto *flow = new kit::FlowLayout(w, 6, 6);
  flow->setContentsMargins(0, 8, 0, 0);
  flow->addWidget(label(q(t.l4Sections() + ":"), sans(12), variant()));
  QColor border = accent();
  border.setAlphaF(0.6);
  for (const std::string &l : links_) {
    // The English panel writes a section's letter in Latin, as the Theory button does.
    const std::string shown = l10n_.lang == Lang::ru ? l : base::latinLabels(l);
    auto *c = new kit::Chip(q(shown), kit::Chip::Kind::action, w);
    c->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid %1; }").arg(css(border)));
    // The callback gets the label as stored, not the Latin form shown on the chip. If it returns
    // no action, or there is no callback, the chip stays visible but disabled.
    std::function<void()> open = onSection_ ? onSection_(l) : std::function<void()>();
    c->setEnabled(static_cast<bool>(open));
    if (open) connect(c, &QPushButton::clicked, c, [open] { open(); });
    flow->addWidget(c);
  }
  return w;
}

void Lab4Panel::refreshLinks() {
  std::vector<std::string> labels = sectionLabels(src_.board->stand, src_.exampleId);
  // The check for children covers a fresh build with no labels: the lists are then equal, both
  // empty, yet the holder still needs its first content.
  if (labels == links_ && !linksHolder_->findChildren<QWidget *>().isEmpty()) return;
  // Stored before sections() is called, since that builds its chips from links_.
  links_ = std::move(labels);
  for (QWidget *w : linksHolder_->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
    w->hide();
    w->deleteLater();
  }
  linksHolder_->layout()->addWidget(sections());
  kit::showAdded(linksHolder_->layout());
}

void Lab4Panel::refresh() {
  src_ = source_();
  if (!src_.bench || !src_.board) return;
  // built_ is needed beside builtFor_, whose starting value is itself a stand and could match the
  // board before anything has been made.
  if (!built_ || builtFor_ != src_.board->stand) build();
  refreshSection();
  refreshWatch();
  refreshLinks();
}

// These three only pass the current context on to the row builders and ignore the accent they are
// given.
std::vector<Row> Lab4Panel::encStep(const QColor &) const { return encStepRows(ctx()); }
std::vector<Row> Lab4Panel::pid(const QColor &) const { return pidRows(ctx()); }
std::vector<Row> Lab4Panel::modbus(const QColor &) const { return modbusRows(ctx()); }

// Each stand gets its own copy of the factory, and a later registration for the same stand
// replaces the earlier one. A panel already built keeps its section until it is built again.
void Lab4Panel::registerSection(std::vector<sandbox::Stand> stands, SectionFactory factory) {
  for (sandbox::Stand s : stands) factories()[s] = factory;
}

}  // namespace sandbox_lab4
