#include "ui/trainer/trainer_screen.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <map>
#include <regex>

#include "base/random.h"
#include "content/manifest.h"
#include "content/repository.h"
#include "ui/app/app_state.h"
#include "ui/kit/app_bar.h"
#include "ui/kit/bottom_sheet.h"
#include "ui/kit/controls.h"
#include "ui/kit/icons.h"
#include "ui/kit/navigator.h"
#include "ui/kit/snack_bar.h"
#include "ui/reading/bits.h"
#include "ui/screens/screens.h"
#include "ui/theme/style.h"
#include "ui/widgets/with_close_button.h"

namespace ui::trainer {

using content::TrainerItem;
using reading::qs;

namespace {

constexpr uint32_t kGreen = 0xFF4CAF50u;     // the toolkit palette's green
constexpr uint32_t kGreen700 = 0xFF388E3Cu;  // its darker shade, for text
constexpr int kNoticeMs = 8000;

QString tintCss(Tint t) {
  switch (t) {
    case Tint::right: return reading::rgba(kGreen, 0.18);
    case Tint::wrong: return reading::rgba(theme::current().scheme.error, 0.16);
    case Tint::none: break;
  }
  return QStringLiteral("transparent");
}

const char *tintName(Tint t) { return t == Tint::right ? "right" : t == Tint::wrong ? "wrong" : "none"; }

std::vector<std::string> lines(const std::string &text) {
  std::vector<std::string> out;
  size_t from = 0;
  for (;;) {
    const size_t nl = text.find('\n', from);
    out.push_back(text.substr(from, nl == std::string::npos ? std::string::npos : nl - from));
    if (nl == std::string::npos) break;
    from = nl + 1;
  }
  return out;
}

QLabel *label(const QString &text, QWidget *parent, const char *name = nullptr) {
  auto *l = new QLabel(text, parent);
  l->setWordWrap(true);
  l->setTextFormat(Qt::PlainText);
  if (name) l->setObjectName(name);
  return l;
}

QString css(uint32_t c) { return theme::cssColor(c); }
int px(double v) { return theme::scaled(v, theme::currentScale()); }

// A bordered, full-width answer that wraps its text; property "answer" holds the text.
reading::ClickCard *answerCard(const QString &text, bool mono, Tint tint, const char *name, QWidget *parent) {
  const auto &sc = theme::current().scheme;
  auto *card = new reading::ClickCard(parent);
  card->setObjectName(name);
  card->setProperty("answer", text);
  card->setProperty("tint", tintName(tint));
  card->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }")
                          .arg(QString::fromLatin1(name), tintCss(tint), css(sc.outline)));
  auto *lay = new QHBoxLayout(card);
  lay->setContentsMargins(14, 10, 14, 10);
  auto *l = label(text, card, "answerText");
  l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  l->setProperty("mono", mono);
  l->setStyleSheet(QStringLiteral("background: transparent; color: %1;%2")
                       .arg(css(sc.onSurface),
                            mono ? QStringLiteral(" font-family: \"%1\";").arg(theme::kMonoFamily) : QString()));
  lay->addWidget(l, 1);
  return card;
}


}  // namespace

Tint tint(const TrainerItem &item, const std::optional<std::string> &chosen, const std::string &option) {
  if (!chosen) return Tint::none;
  if (option == item.a) return Tint::right;
  if (option == *chosen) return Tint::wrong;
  return Tint::none;
}

Tint stepTint(const TrainerItem &item, size_t i, const std::string &step) {
  const auto want = lines(item.a);
  return i < want.size() && want[i] == step ? Tint::right : Tint::wrong;
}

bool isCodeName(const std::string &text) {
  static const std::regex re(R"(^[A-Za-z_][\w.]*( \*+)?$)", std::regex::ECMAScript);
  return std::regex_match(text, re);
}

bool optionMono(const TrainerItem &item, const std::string &option) {
  if (!item.code.empty() || item.kind == "reg" || item.kind == "calc") return true;
  return item.kind == "fact" && isCodeName(option);
}

std::string prompt(const TrainerItem &item, const L10n &t) {
  if (item.kind == "bug") return t.trainerBugQuestion();
  if (item.kind == "order") return t.trainerOrderQuestion();
  if (item.kind == "fact") return item.ask;
  if (!item.code.empty()) return t.trainerCodeQuestion();
  if (item.kind == "calc") return t.trainerCalcQuestion();
  if (item.kind == "reg") return t.trainerRegQuestion();
  if (item.kind == "pit") return t.trainerPitQuestion();
  if (item.kind == "rterm") return t.trainerRTermQuestion();
  if (item.isTerm) return t.trainerTermQuestion();
  return t.trainerNumberQuestion();
}

TrainerScreen::TrainerScreen(content::Repository &repo, std::optional<std::string> sectionId, QWidget *parent)
    : QWidget(parent), repo_(repo), sectionId_(std::move(sectionId)), sec_(sectionId_) {
  setObjectName("trainerScreen");
  setFocusPolicy(Qt::ClickFocus);
  const kit::BarPage page = kit::barPage(this);
  bar_ = page.bar;
  scroll_ = page.scroll;
  if (AppState *st = App::instance()) connect(st, &AppState::rootChanged, this, &TrainerScreen::refresh);
  refresh();
  // The bank and the boxes are read after the first frame, as the spinner shows.
  QTimer::singleShot(0, this, &TrainerScreen::load);
}

TrainerScreen::~TrainerScreen() = default;

void TrainerScreen::resizeEvent(QResizeEvent *e) {
  QWidget::resizeEvent(e);
  if (QWidget *body = scroll_->widget(); body && body->objectName() != "trainerResult" && body->layout()) {
    const int pad = static_cast<int>(theme::sidePad(this, 900));
    body->layout()->setContentsMargins(pad, 16, pad, 32);
  }
}

void TrainerScreen::load() {
  auto data = content::TrainerData::load(repo_.assets());
  if (!data) return;  // the spinner stays; the next opening reads again
  base::PrefStore &prefs = repo_.prefs();
  auto boxes = content::Leitner::open(prefs);
  if (!boxes) {
    // An unreadable record would stop the trainer on every opening: set it aside
    // under another key, so nothing is lost, and start with empty boxes.
    const L10n t = App::of(this).t();
    const auto raw = prefs.getString(content::Leitner::kPrefKey);
    const bool kept = raw && prefs.setString(kBoxesBackupKey, *raw) && prefs.remove(content::Leitner::kPrefKey);
    if (kept) boxes = content::Leitner::open(prefs);
    if (!boxes) {
      kit::SnackBarHost::of(this)->show(
          qs(t.s("Ящики тренажёра не прочитались, и отложить их не удалось: тренажёр не начнёт, пока запись "
                 "«trainer.boxes» не исправлена.",
                 "The trainer's boxes could not be read, nor set aside: the trainer cannot start until the "
                 "“trainer.boxes” record is fixed.")),
          kNoticeMs);
      return;
    }
    kit::SnackBarHost::of(this)->show(
        qs(t.s("Ящики тренажёра не прочитались: прежняя запись сохранена под ключом «trainer.boxes.bad», "
               "тренажёр начинает с пустых ящиков.",
               "The trainer's boxes could not be read: the old record is kept under “trainer.boxes.bad”, and "
               "the trainer starts with empty boxes.")),
        kNoticeMs);
  }
  data_ = *data;
  leitner_.emplace(std::move(*boxes));
  refresh();
}

std::vector<TrainerScreen::Mode> TrainerScreen::modes() const {
  std::vector<Mode> out;
  if (!data_) return out;
  const L10n t = App::of(this).t();
  const content::TrainerData &d = *data_;
  auto list = [](const std::vector<TrainerItem> &a, const std::vector<TrainerItem> *b = nullptr) {
    Items out;
    for (const auto &it : a) out.push_back(&it);
    if (b)
      for (const auto &it : *b) out.push_back(&it);
    return out;
  };
  if (sec_ && repo_.manifest().byId(*sec_))
    out.push_back({"mix", t.trainerMix(), t.trainerMixHint(), "school", d.all()});
  out.push_back({"numbers", t.trainerNumbers(), t.trainerNumbersHint(), "numbers", list(d.questions)});
  out.push_back({"terms", t.trainerTerms(), t.trainerTermsHint(), "translate", list(d.terms, &d.rterms)});
  out.push_back({"pitfalls", t.trainerPitfalls(), t.trainerPitfallsHint(), "warning", list(d.pitfalls)});
  out.push_back({"regs", t.trainerRegs(), t.trainerRegsHint(), "memory", list(d.regs)});
  out.push_back({"calc", t.trainerCalc(), t.trainerCalcHint(), "calculate", list(d.calc)});
  out.push_back({"code", t.trainerCode(), t.trainerCodeHint(), "code", list(d.code)});
  out.push_back({"facts", t.trainerFacts(), t.trainerFactsHint(), "menu_book", list(d.facts)});
  out.push_back({"order", t.trainerOrder(), t.trainerOrderHint(), "format_list_numbered", list(d.order)});
  out.push_back({"frames", t.trainerFrames(), t.trainerFramesHint(), "input", list(d.frames)});
  out.push_back({"bugs", t.trainerBugs(), t.trainerBugsHint(), "bug_report", list(d.bugs)});
  return out;
}

void TrainerScreen::setOnlyRead(bool on) {
  onlyRead_ = on;
  refresh();
}

void TrainerScreen::setSec(std::optional<std::string> id) {
  sec_ = std::move(id);
  refresh();
}

TrainerScreen::Items TrainerScreen::pool(const Items &list) const {
  Items out;
  for (const TrainerItem *it : list) {
    if (sec_ && it->sec != *sec_) continue;
    if (onlyRead_ && !repo_.isRead(it->sec)) continue;
    out.push_back(it);
  }
  return out;
}

void TrainerScreen::start(const Items &list) {
  if (!leitner_) return;
  base::Random rng;
  session_ = leitner_->session(pool(list), rng);
  index_ = right_ = 0;
  chosen_.reset();
  steps_.clear();
  refresh();
}

const TrainerItem *TrainerScreen::current() const {
  return index_ >= 0 && static_cast<size_t>(index_) < session_.size() ? session_[static_cast<size_t>(index_)] : nullptr;
}

void TrainerScreen::pick(const std::string &answer) {
  const TrainerItem *item = current();
  if (!item || chosen_ || storing_ || !leitner_) return;
  storing_ = true;
  const bool isRight = answer == item->a;
  // A failed write leaves the question open for another answer; the box goes back to
  // where it was so that the retry moves it once, not twice. An answer the store refused but
  // keeps (another copy was saving) is written by its next save that works: it is an answer,
  // and asking again would move the box twice.
  const content::Leitner before = *leitner_;
  const bool stored = leitner_->answer(item->id, isRight) || repo_.prefs().lastChangeKept();
  storing_ = false;
  if (!stored) {
    *leitner_ = before;
    const L10n t = App::of(this).t();
    kit::SnackBarHost::of(this)->show(qs(t.s("Ответ не сохранён: ящики тренажёра не записались. Ответьте ещё раз.",
                                             "The answer was not saved: the trainer's boxes could not be written. "
                                             "Please answer again.")),
                                      kNoticeMs);
    refresh();
    return;
  }
  chosen_ = answer;
  if (isRight) ++right_;
  refresh();
}

void TrainerScreen::choose(const std::string &step) {
  const TrainerItem *item = current();
  if (!item || item->kind != "order" || chosen_ || storing_) return;
  for (const auto &s : steps_)
    if (s == step) return;
  steps_.push_back(step);
  if (steps_.size() == item->opts.size()) {
    std::string joined;
    for (size_t i = 0; i < steps_.size(); ++i) joined += (i ? "\n" : "") + steps_[i];
    pick(joined);
    return;
  }
  refresh();
}

void TrainerScreen::resetSteps() {
  if (chosen_ || storing_) return;
  steps_.clear();
  refresh();
}

void TrainerScreen::next() {
  if (static_cast<size_t>(index_) >= session_.size()) return;
  ++index_;
  chosen_.reset();
  steps_.clear();
  refresh();
}

void TrainerScreen::again() {
  session_.clear();
  refresh();
}

void TrainerScreen::openSection() {
  const TrainerItem *item = current();
  if (!item || !repo_.manifest().byId(item->sec)) return;
  auto *nav = kit::Navigator::of(this);
  if (!nav) return;
  screens::ScreenArgs a;
  a.repo = &repo_;
  a.sectionId = item->sec;
  nav->push(screens::make(screens::ScreenId::section, a));
}

void TrainerScreen::pickSection() {
  if (!data_) return;
  const L10n t = App::of(this).t();
  const auto &sc = theme::current().scheme;
  std::map<std::string, int> counts;
  for (const TrainerItem *it : data_->all()) ++counts[it->sec];

  auto *content = new QWidget;
  content->setObjectName("trainerSheet");
  auto *col = new QVBoxLayout(content);
  col->setContentsMargins(8, 0, 8, 16);
  col->setSpacing(0);
  auto choice = std::make_shared<std::optional<std::string>>();
  auto row = [&](const QString &icon, const QString &title, const QString &sub, const std::string &id, bool selected) {
    auto *r = new reading::ClickCard(content);
    r->setObjectName("trainerSheetRow");
    r->setProperty("sectionId", qs(id));
    r->setStyleSheet(QStringLiteral("QFrame#trainerSheetRow { background: %1; border-radius: 8px; }")
                         .arg(selected ? reading::rgba(sc.primaryContainer, 0.45) : QStringLiteral("transparent")));
    auto *rl = new QHBoxLayout(r);
    rl->setContentsMargins(12, 6, 12, 6);
    if (!icon.isEmpty()) {
      auto *i = reading::iconLabel("all_inclusive", 22, sc.onSurfaceVariant, r);
      rl->addWidget(i);
    }
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto *l = new reading::LinesLabel(title, 2, r);
    l->setStyleSheet(QStringLiteral("background: transparent;"));
    texts->addWidget(l);
    if (!sub.isEmpty()) {
      auto *s = label(sub, r);
      s->setProperty("role", "small");
      texts->addWidget(s);
    }
    rl->addLayout(texts, 1);
    connect(r, &reading::ClickCard::clicked, r, [r, choice, id] {
      *choice = id;
      for (QWidget *p = r; p; p = p->parentWidget())
        if (auto *s = qobject_cast<kit::BottomSheet *>(p)) {
          s->dismiss();
          break;
        }
    });
    col->addWidget(r);
  };
  const bool anyChosen = sec_ && repo_.manifest().byId(*sec_);
  row(QStringLiteral("all"), qs(t.trainerAllSections()), QString(), std::string(), !anyChosen);
  for (const content::Section &s : repo_.manifest().sections) {
    auto it = counts.find(s.id);
    if (it == counts.end()) continue;
    row(QString(), qs(s.shownLabel() + ". " + s.title()),
        qs(t.s("заданий: ", "tasks: ") + std::to_string(it->second)), s.id, sec_ && *sec_ == s.id);
  }
  col->addStretch(1);
  auto *area = new QScrollArea;
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setWidget(content);

  // The sheet opens at its full 70 % whatever the length of the list.
  class Tall : public widgets::WithCloseButton {
   public:
    using WithCloseButton::WithCloseButton;
    int heightForWidth(int) const override { return 1 << 20; }
  };
  QPointer<TrainerScreen> self(this);
  kit::BottomSheet::showModal(this, new Tall(area), [self, choice] {
    sheetHidden();
    if (!self || !*choice) return;
    self->setSec((*choice)->empty() ? std::nullopt : std::optional<std::string>(**choice));
  }, 0.7);
}

void TrainerScreen::refresh() {
  const L10n t = App::of(this).t();
  bar_->setTitle(qs(t.trainer()));
  bar_->backButton()->setToolTip(qs(t.s("Назад", "Back")));
  QWidget *body = nullptr;
  if (!loaded()) {
    body = kit::loadingBody("trainerLoading", "trainerSpinner");
  } else if (session_.empty()) {
    body = buildMenu(t);
  } else if (current()) {
    body = buildQuestion(t);
  } else {
    body = buildResult(t);
  }
  const int keep = scroll_->widget() && session_.empty() ? scroll_->verticalScrollBar()->value() : 0;
  // The old view may be in the middle of the signal that led here: it goes afterwards.
  if (QWidget *old = scroll_->takeWidget()) old->deleteLater();
  scroll_->setWidget(body);
  scroll_->verticalScrollBar()->setValue(keep);
  // The keys answer wherever the last click left the focus.
  if (isVisible()) setFocus(Qt::OtherFocusReason);
}

void TrainerScreen::showEvent(QShowEvent *e) {
  QWidget::showEvent(e);
  setFocus(Qt::OtherFocusReason);
}

void TrainerScreen::keyPressEvent(QKeyEvent *e) {
  const TrainerItem *item = loaded() && !session_.empty() ? current() : nullptr;
  const bool plain = (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
  const int place = e->key() - Qt::Key_1;
  if (plain && item && !chosen_ && place >= 0 && place < 9) {
    if (item->kind == "order") {
      // The offered steps in the order they are shown: the ones not yet taken.
      std::vector<std::string> left;
      for (const std::string &o : item->opts)
        if (std::find(steps_.begin(), steps_.end(), o) == steps_.end()) left.push_back(o);
      if (static_cast<size_t>(place) < left.size()) choose(left[static_cast<size_t>(place)]);
    } else if (static_cast<size_t>(place) < item->opts.size()) {
      pick(item->opts[static_cast<size_t>(place)]);
    }
    e->accept();
    return;
  }
  if (plain && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && loaded() && !session_.empty()) {
    if (item && chosen_) next();
    else if (!item) again();
    e->accept();
    return;
  }
  QWidget::keyPressEvent(e);
}

QWidget *TrainerScreen::buildMenu(const L10n &t) {
  const auto &sc = theme::current().scheme;
  auto *body = new QWidget;
  body->setObjectName("trainerMenu");
  auto *col = new QVBoxLayout(body);
  const int pad = static_cast<int>(theme::sidePad(this, 900));
  col->setContentsMargins(pad, 16, pad, 32);
  col->setSpacing(10);
  col->addWidget(label(qs(t.trainerIntro()), body, "trainerIntro"));

  // The section choice.
  auto *pick = new reading::ClickCard(body);
  pick->setObjectName("trainerSectionRow");
  pick->setProperty("kit", "card");
  auto *pl = new QHBoxLayout(pick);
  pl->setContentsMargins(14, 10, 14, 10);
  pl->addWidget(reading::iconLabel("filter_list", 24, sc.onSurfaceVariant, pick));
  auto *pt = new QVBoxLayout;
  pt->setSpacing(2);
  auto *title = label(qs(t.trainerPickSection()), pick);
  title->setStyleSheet(QStringLiteral("font-weight: 700; background: transparent;"));
  pt->addWidget(title);
  const content::Section *chosenSec = sec_ ? repo_.manifest().byId(*sec_) : nullptr;
  auto *which = new reading::LinesLabel(
      qs(chosenSec ? chosenSec->shownLabel() + ". " + chosenSec->title() : t.trainerAllSections()), 2, pick);
  which->setObjectName("trainerSectionName");
  which->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(sc.onSurfaceVariant)));
  pt->addWidget(which);
  pl->addLayout(pt, 1);
  pl->addWidget(reading::iconLabel("expand_more", 24, sc.onSurfaceVariant, pick));
  connect(pick, &reading::ClickCard::clicked, this, &TrainerScreen::pickSection);
  col->addWidget(pick);

  // The modes.
  for (const Mode &m : modes()) {
    const Items p = pool(m.list);
    auto *card = new reading::ClickCard(body);
    card->setObjectName("trainerMode");
    card->setProperty("kit", "card");
    card->setProperty("mode", qs(m.key));
    card->setEnabled(!p.empty());
    const uint32_t fg = p.empty() ? (sc.onSurface & 0x00FFFFFFu) | 0x61000000u : sc.onSurface;
    const uint32_t fg2 = p.empty() ? (sc.onSurfaceVariant & 0x00FFFFFFu) | 0x61000000u : sc.onSurfaceVariant;
    auto *cl = new QHBoxLayout(card);
    cl->setContentsMargins(14, 12, 14, 12);
    cl->setSpacing(14);
    cl->addWidget(reading::iconLabel(m.icon, 28, p.empty() ? fg2 : sc.primary, card), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *mt = label(qs(m.title), card, "modeTitle");
    mt->setStyleSheet(QStringLiteral("font-weight: 700; color: %1; background: transparent;").arg(css(fg)));
    texts->addWidget(mt);
    auto *sub = label(qs(m.hint + "\n" + t.trainerLearned(leitner_->learned(p), static_cast<int64_t>(p.size()))),
                      card, "modeSubtitle");
    sub->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; background: transparent;").arg(css(fg2)).arg(px(13)));
    texts->addWidget(sub);
    cl->addLayout(texts, 1);
    const Items list = m.list;
    connect(card, &reading::ClickCard::clicked, this, [this, list] { start(list); });
    col->addWidget(card);
  }

  auto *sw = new kit::SwitchRow(qs(t.trainerOnlyRead()), QString(), body);
  sw->setObjectName("trainerOnlyRead");
  sw->setChecked(onlyRead_);
  connect(sw, &kit::SwitchRow::toggled, this, &TrainerScreen::setOnlyRead);
  col->addWidget(sw);
  col->addStretch(1);
  return body;
}

QWidget *TrainerScreen::buildQuestion(const L10n &t) {
  const auto &sc = theme::current().scheme;
  const TrainerItem &item = *current();
  const bool answered = chosen_.has_value();
  auto *body = new QWidget;
  body->setObjectName("trainerQuestion");
  auto *col = new QVBoxLayout(body);
  const int pad = static_cast<int>(theme::sidePad(this, 900));
  col->setContentsMargins(pad, 16, pad, 32);
  col->setSpacing(10);

  const int n = static_cast<int>(session_.size());
  auto *progress = new QProgressBar(body);
  progress->setObjectName("trainerProgress");
  progress->setRange(0, n);
  progress->setValue(answered ? index_ + 1 : index_);
  progress->setTextVisible(false);
  progress->setFixedHeight(6);
  progress->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 3px; } "
                                         "QProgressBar::chunk { background: %2; border-radius: 3px; }")
                              .arg(css(sc.surfaceContainerHighest), css(sc.primary)));
  col->addWidget(progress);

  std::string head = std::to_string(index_ + 1) + " / " + std::to_string(n);
  const content::Section *section = repo_.manifest().byId(item.sec);
  if (section) head += " · " + section->shownLabel() + ". " + section->title();
  auto *header = label(qs(head), body, "trainerHeader");
  header->setStyleSheet(QStringLiteral("color: %1; font-size: %2px;").arg(css(sc.onSurfaceVariant)).arg(px(12)));
  col->addWidget(header);

  auto *pr = label(qs(prompt(item, t)), body, "trainerPrompt");
  pr->setStyleSheet(QStringLiteral("color: %1;").arg(css(sc.onSurfaceVariant)));
  col->addWidget(pr);

  if (item.arm) {
    auto *arm = label(qs(t.trainerCodeArm()), body, "trainerArm");
    arm->setStyleSheet(
        QStringLiteral("color: %1; font-size: %2px; font-weight: 600;").arg(css(sc.tertiary)).arg(px(12)));
    col->addWidget(arm);
  }

  if (item.code.empty()) {
    auto *q = label(qs(item.q), body, "trainerQuestionText");
    q->setStyleSheet(QStringLiteral("font-size: %1px; font-weight: 600;").arg(px(item.isTerm ? 20 : 16)));
    col->addWidget(q);
  } else {
    auto *box = new QScrollArea(body);
    box->setObjectName("trainerCode");
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    box->setWidgetResizable(true);
    box->setStyleSheet(QStringLiteral("QScrollArea#trainerCode { background: %1; border-radius: 10px; }")
                           .arg(css(sc.surfaceContainerHighest)));
    auto *code = new QLabel(qs(item.code));
    code->setObjectName("trainerCodeText");
    code->setTextFormat(Qt::PlainText);
    code->setWordWrap(false);
    code->setTextInteractionFlags(Qt::TextSelectableByMouse);
    code->setFont(theme::monoFont(13, theme::currentScale()));
    code->setStyleSheet(QStringLiteral("background: %1; padding: 12px; font-family: \"%2\";")
                            .arg(css(sc.surfaceContainerHighest), theme::kMonoFamily));
    box->setWidget(code);
    box->setFixedHeight(code->sizeHint().height() + box->horizontalScrollBar()->sizeHint().height() + 4);
    col->addWidget(box);
  }

  if (item.kind == "order") {
    col->addWidget(buildOrder(item, body));
  } else {
    for (const std::string &o : item.opts) {
      auto *card = answerCard(qs(o), optionMono(item, o), tint(item, chosen_, o), "trainerOption", body);
      connect(card, &reading::ClickCard::clicked, this, [this, o] { pick(o); });
      col->addWidget(card);
    }
  }

  if (answered) {
    const bool ok = *chosen_ == item.a;
    auto *verdict = label(qs(ok ? t.trainerCorrect()
                                : item.kind == "order" ? t.trainerOrderRight() : t.trainerWrong(item.a)),
                          body, "trainerVerdict");
    verdict->setProperty("right", ok);
    verdict->setStyleSheet(
        QStringLiteral("font-weight: 700; color: %1;").arg(css(ok ? kGreen700 : sc.error)));
    col->addWidget(verdict);
    if (!ok && item.kind == "order") {
      const auto want = lines(item.a);
      for (size_t i = 0; i < want.size(); ++i) {
        auto *l = label(qs(std::to_string(i + 1) + ". " + want[i]), body, "trainerRightStep");
        l->setStyleSheet(QStringLiteral("font-weight: 600;"));
        col->addWidget(l);
      }
    }
    if (!item.why.empty()) col->addWidget(label(qs(item.why), body, "trainerWhy"));
    auto *row = new QHBoxLayout;
    if (section) {
      auto *open = new QPushButton(kit::iconGlyph("menu_book") + "  " + qs(t.trainerOpenSection()), body);
      open->setObjectName("trainerOpenSection");
      open->setProperty("kit", "text");
      open->setCursor(Qt::PointingHandCursor);
      connect(open, &QPushButton::clicked, this, &TrainerScreen::openSection);
      row->addWidget(open);
    }
    row->addStretch(1);
    auto *nextBtn = reading::filledButton("arrow_forward", qs(t.trainerNext()), body);
    nextBtn->setObjectName("trainerNext");
    connect(nextBtn, &QPushButton::clicked, this, &TrainerScreen::next);
    row->addWidget(nextBtn);
    col->addLayout(row);
  }
  col->addStretch(1);
  return body;
}

QWidget *TrainerScreen::buildOrder(const TrainerItem &item, QWidget *parent) {
  const auto &sc = theme::current().scheme;
  const bool answered = chosen_.has_value();
  auto *box = new QWidget(parent);
  box->setObjectName("trainerOrder");
  auto *col = new QVBoxLayout(box);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(8);
  for (size_t i = 0; i < steps_.size(); ++i) {
    const Tint tn = answered ? stepTint(item, i, steps_[i]) : Tint::none;
    auto *l = label(qs(std::to_string(i + 1) + ". " + steps_[i]), box, "trainerStepBox");
    l->setProperty("tint", tintName(tn));
    l->setStyleSheet(QStringLiteral("QLabel#trainerStepBox { background: %1; border-radius: 10px; padding: 10px 14px; }")
                         .arg(answered ? tintCss(tn) : css(sc.secondaryContainer)));
    col->addWidget(l);
  }
  if (!answered) {
    for (const std::string &o : item.opts) {
      bool taken = false;
      for (const auto &s : steps_) taken = taken || s == o;
      if (taken) continue;
      auto *card = answerCard(qs(o), false, Tint::none, "trainerStep", box);
      connect(card, &reading::ClickCard::clicked, this, [this, o] { choose(o); });
      col->addWidget(card);
    }
    if (!steps_.empty()) {
      auto *reset = new QPushButton(kit::iconGlyph("undo") + "  " + qs(App::of(this).t().trainerOrderReset()), box);
      reset->setObjectName("trainerOrderReset");
      reset->setProperty("kit", "text");
      reset->setCursor(Qt::PointingHandCursor);
      connect(reset, &QPushButton::clicked, this, &TrainerScreen::resetSteps);
      col->addWidget(reset, 0, Qt::AlignLeft);
    }
  }
  return box;
}

QWidget *TrainerScreen::buildResult(const L10n &t) {
  auto *body = new QWidget;
  body->setObjectName("trainerResult");
  auto *col = new QVBoxLayout(body);
  col->addStretch(1);
  auto *score = new QLabel(qs(t.trainerDone(right_, static_cast<int64_t>(session_.size()))), body);
  score->setObjectName("trainerScore");
  score->setProperty("role", "headline");
  score->setAlignment(Qt::AlignCenter);
  col->addWidget(score, 0, Qt::AlignCenter);
  auto *again = reading::filledButton("replay", qs(t.trainerAgain()), body);
  again->setObjectName("trainerAgain");
  connect(again, &QPushButton::clicked, this, &TrainerScreen::again);
  col->addSpacing(16);
  col->addWidget(again, 0, Qt::AlignCenter);
  col->addStretch(1);
  return body;
}

static screens::Register reg(screens::ScreenId::trainer, [](const screens::ScreenArgs &a) -> QWidget * {
  if (!a.repo) return nullptr;
  return new TrainerScreen(*a.repo, a.sectionId.empty() ? std::nullopt : std::optional<std::string>(a.sectionId));
});

}  // namespace ui::trainer
